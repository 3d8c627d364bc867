// Kiv::Entity::KivNboAttrLogSa: the base of attribute-log state adapters
// (target HwSb820::KivAttrLog, built on the core HwSb820::Kiv).
//
// A state adapter is an observer that is never registered itself: it reacts
// for an adapter notifiee registered with its entity, whose kivRawReactor()
// is the state adapter. It answers true to isStreamAdapter(), so an observer
// list links such notifiees at its head and state adapters hear of every
// change before ordinary observers do. The core knows them by that answer
// alone; it does not include this header.
//
//   struct AdapterNotifiee : Config::NotifieeConst {
//       Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa{new Kiv::Entity::KivNboAttrLogSa};
//       Kiv::PtrInterface::NotifieeConst* kivRawReactor() const override { return sa.ptr(); }
//   };
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Export.h>
#include <Kiv/NotifieeConst.h>

namespace Kiv {

class KIV_EXPORT Entity::KivNboAttrLogSa : public PtrInterface::NotifieeConst {
public:
    ~KivNboAttrLogSa() override;
    bool isStreamAdapter() const override;
};

} // namespace Kiv
