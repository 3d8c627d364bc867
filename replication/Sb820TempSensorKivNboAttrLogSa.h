// Hardware::Sb820::Sb820TempSensor::KivNboAttrLogSa: the state adapter of
// one SB820 temperature sensor on one attribute-log stream.
//
// Every record of the type's attributes but the creation record is the
// base's (Hardware::TempSensor::RemoteDiodeConfig::KivNboAttrLogSa):
// isNondestructing (6), offset (262), truThermEnable (263) and
// alertDisabled (264). This adapter routes every notification to the base's
// handlers through its own adapter notifiee (the base's notifiee is left
// unregistered and unbound, so each change is handled once), and writes the
// creation record of a parentless sensor: the type ids
// "Hardware::Sb820::Sb820TempSensor" and
// "Hardware::TempSensor::RemoteDiodeConfig", then localId, globalId, the two
// environment references (0 for none) and tempInput; no name. Factory and
// lifecycle are Kiv::KivNboAttrLogSaLifecycle's.
//
// Ownership: holds its adapter notifiee counted; the notifiee points back
// uncounted and is a weak reference to the entity.
//
//   Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa = sensor->kivNboAttrLogSaIs(bits, 1, out, nullptr);
#pragma once

#include "entities/Sb820TempSensor.h"
#include "replication/DerivedKivNboAttrLogSa.h"
#include "replication/KivNboAttrLogSaAdapter.h"
#include "values/Export.h"

#include <Hardware/TempSensor/RemoteDiodeConfigKivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/Ptr.h>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820TempSensor::KivNboAttrLogSa
    : public DerivedKivNboAttrLogSa<Sb820TempSensor::KivNboAttrLogSa, Sb820TempSensor,
                                    Hardware::TempSensor::RemoteDiodeConfig::KivNboAttrLogSa> {
public:
    using Base = Hardware::TempSensor::RemoteDiodeConfig::KivNboAttrLogSa;
    class KivNboAttrLogSaAdapter_;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Sb820TempSensor> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);

    Kiv::Ptr<KivNboAttrLogSaAdapter_> kivNboAttrLogSaAdapter() const;

    void doSerializeOrphan() override;
};

class HWSB820_EXPORT Sb820TempSensor::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public KivNboAttrLogSaAdapter<Sb820TempSensor::KivNboAttrLogSa, Sb820TempSensor::Notifiee> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Sb820TempSensor> const& entity,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<Sb820TempSensor> const& entity, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
    void onOffset() override;
    void onTruThermEnable() override;
    void onAlertDisabled() override;
};

inline Kiv::Ptr<Sb820TempSensor::KivNboAttrLogSa::KivNboAttrLogSaAdapter_>
Sb820TempSensor::KivNboAttrLogSa::kivNboAttrLogSaAdapter() const {
    return Kiv::Ptr<KivNboAttrLogSaAdapter_>(static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee()));
}

} // namespace Hardware::Sb820
