// Kiv::Entity::KivNboAttrLogSa: the base of attribute-log state adapters.
//
// A state adapter is an observer that is never registered itself: it reacts
// for an adapter notifiee registered with its entity, whose kivRawReactor()
// is the state adapter. The observer list links such notifiees at its head,
// so state adapters hear of every change before ordinary observers do.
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
