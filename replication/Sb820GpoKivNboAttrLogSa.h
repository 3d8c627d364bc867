// Hardware::Sb820::Sb820Gpo::KivNboAttrLogSa: the state adapter of one SB820
// GPO on one attribute-log stream.
//
// Every record of the type's attributes but the creation record is the
// base's (Fru::Gpo::KivNboAttrLogSa): isNondestructing (6) and activeType
// (259). This adapter routes every notification to the base's handlers
// through its own adapter notifiee (the base's notifiee is left unregistered
// and unbound, so each change is handled once), and writes the creation
// record of a parentless GPO: the type ids "Hardware::Sb820::Sb820Gpo" and
// "Fru::Gpo", then name, direction, the ham reference (0 for none), offset
// and polarity. Factory and lifecycle are Kiv::KivNboAttrLogSaLifecycle's.
//
// Ownership: holds its adapter notifiee counted; the notifiee points back
// uncounted and is a weak reference to the entity.
//
//   Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa = gpo->kivNboAttrLogSaIs(bits, 1, out, nullptr);
#pragma once

#include "gpo/Sb820Gpo.h"
#include "replication/DerivedKivNboAttrLogSa.h"
#include "replication/KivNboAttrLogSaAdapter.h"
#include "values/Export.h"

#include <Fru/GpoKivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/Ptr.h>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820Gpo::KivNboAttrLogSa
    : public DerivedKivNboAttrLogSa<Sb820Gpo::KivNboAttrLogSa, Sb820Gpo, Fru::Gpo::KivNboAttrLogSa> {
public:
    using Base = Fru::Gpo::KivNboAttrLogSa;
    class KivNboAttrLogSaAdapter_;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Sb820Gpo> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);

    Kiv::Ptr<KivNboAttrLogSaAdapter_> kivNboAttrLogSaAdapter() const;

    void doSerializeOrphan() override;
};

class HWSB820_EXPORT Sb820Gpo::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public KivNboAttrLogSaAdapter<Sb820Gpo::KivNboAttrLogSa, Sb820Gpo::Notifiee> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Sb820Gpo> const& entity,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<Sb820Gpo> const& entity, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
    void onActiveType() override;
};

inline Kiv::Ptr<Sb820Gpo::KivNboAttrLogSa::KivNboAttrLogSaAdapter_>
Sb820Gpo::KivNboAttrLogSa::kivNboAttrLogSaAdapter() const {
    return Kiv::Ptr<KivNboAttrLogSaAdapter_>(static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee()));
}

} // namespace Hardware::Sb820
