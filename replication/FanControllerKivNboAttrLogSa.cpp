#include "entities/FanController.h"

#include "replication/internal/KivNboAttrLogSaSupport.h"

namespace Hardware::Sb820 {

namespace rep = replication;

// ---- entity side

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const {
    return const_cast<FanController*>(this)->kivNboAttrLogSa(out);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>(rep::stateAdapterOf(*this, out.ptr()));
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSaForMsgChannel(
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const {
    return rep::stateAdapterForMsgChannel(*this, sa.ptr());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSaIs(Kiv::PtrInterface::NotifieeConst::Kiv_BitSet,
                                                                unsigned int, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                                                Kiv::PtrInterface*) {
    if (!out) Kiv::throwRangeException("null ValidPtr");
    return kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(out));
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSaDel(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return rep::stateAdapterDel(*this, out);
}

} // namespace Hardware::Sb820
