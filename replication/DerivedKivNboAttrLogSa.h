// Hardware::Sb820::DerivedKivNboAttrLogSa: what the library's state adapters
// of types derived from a platform type share (Sb820Gpo over Fru::Gpo,
// Sb820TempSensor over RemoteDiodeConfig), written once over the framework's
// lifecycle (Kiv::KivNboAttrLogSaLifecycle).
//
// Guarantees:
//   - the base type's adapter notifiee is made unregistered and unbound
//     (Kiv::attrLogSa::RoutedByDerived: it never joins the entity's list), so
//     every change reaches the adapter once, through Sa's own notifiee;
//   - a change of sync mode makes sure the stream's demultiplexer exists;
//   - resync state is freed only for a flow-out that stands at an attribute.
//
// Sa's constructor, after this base's, binds its notifiee and asks for the
// demultiplexer. Everything runs on the stream's activity thread.
//
//   class Sb820Gpo::KivNboAttrLogSa
//       : public DerivedKivNboAttrLogSa<Sb820Gpo::KivNboAttrLogSa, Sb820Gpo, Fru::Gpo::KivNboAttrLogSa> { ... };
//   Sb820Gpo::KivNboAttrLogSa::KivNboAttrLogSa(bits, e, n, out, owner)
//       : DerivedKivNboAttrLogSa(bits, e, n, out, owner) {
//       notifieeBound<KivNboAttrLogSaAdapter_>(e);
//       streamDemuxer();
//   }
#pragma once

#include <Kiv/KivNboAttrLogSaAdapter.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/Ptr.h>
#include <Kiv/StreamAdapter.h>

namespace Hardware::Sb820 {

template <class Sa, class E, class BaseSa>
class DerivedKivNboAttrLogSa : public Kiv::KivNboAttrLogSaLifecycle<Sa, E, typename E::Notifiee, BaseSa> {
    using Lifecycle = Kiv::KivNboAttrLogSaLifecycle<Sa, E, typename E::Notifiee, BaseSa>;

public:
    E* kivNotifierEntity() { return static_cast<E*>(Kiv::StreamAdapter::kivNotifierEntity()); }
    E const* kivNotifierEntity() const { return static_cast<E const*>(Kiv::StreamAdapter::kivNotifierEntity()); }

    void syncModeIs(Kiv::StreamAdapter::SyncMode mode) override {
        BaseSa::syncModeIs(mode);
        this->streamDemuxer();
    }
    void freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) override {
        if (flowOut && flowOut->attrId() != 0) BaseSa::freeResyncState(flowOut);
    }

protected:
    DerivedKivNboAttrLogSa(Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, Kiv::Ptr<E> const& entity,
                           unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
        : Lifecycle(Kiv::attrLogSa::routedByDerived, bits, entity, n, out, channelOwner) {
        Kiv::attrLogSa::baseNotifieeUnbound(BaseSa::kivAdapterNotifiee());
    }
    ~DerivedKivNboAttrLogSa() override = default;
};

} // namespace Hardware::Sb820
