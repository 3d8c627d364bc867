// Hardware::FanController::ControllerConfig::KivNboAttrLogSa: the state
// adapter of a ControllerConfig on one attribute-log stream, and the base of
// the adapters of controller types derived from it.
//
// Outgoing:
//   isNondestructing (6)   bool record
//   fanConfig (258)        per fan: a creation record, header (id, 258, true,
//                          0, 151, false), then name (string), fan id (u8),
//                          group id (u8), pwmFrequency (u32),
//                          pulsesPerRevolution (u8), fanEnvConfig and
//                          fanEnvStatus (entity references, 0 for none); a
//                          fan gone: header (id, -258, true, 0, 0, false),
//                          the fan id (u8). A change deferred marks the whole
//                          collection dirty; the whole-collection flow
//                          (kivHandleFanConfigSerializeColl) sends every fan
//                          between the transaction markers 0 and 2 and, when
//                          the stream fills, keeps the next FanId in the
//                          flow-out's bookmark (freed by freeResyncState).
// The flow-out (FlowOut) has dirty set 0: bit 0 isNondestructing, bit 1
// fanConfig; a derived type's FlowOut adds set 1. handleAttrFlowOut sends
// the framework's attributes (below 6), then 6 and 258, and returns 0; a
// derived type calls it for every id below its own.
// Incoming: 6 applies isNondestructingIs. 258 creates the fan with
// fanConfigIs; a fan under that id with other values is deleted and made
// again. -258 deletes it. A fan id above 32 raises "FanId::value <
// FanId::min or > FanId::max not allowed", a group id above 16
// "FanConfigGroupId::value < FanConfigGroupId::min or > FanConfigGroupId::max
// not allowed", both Kiv::RangeException. A resync of 258 (transaction begin,
// the fans, commit) deletes at the commit every fan the peer did not repeat.
// Asked through another stream, the adapter answers with its own records.
//
// The adapter notifiee is registered with the controller (a weak reference)
// and calls onIsNondestructing() and onFanConfig(id). A derived adapter with
// its own notifiee unregisters it: kivAdapterNotifiee()->isRegisteredNotifieeIs(false).
//
// The static factory and the lifecycle are Kiv::KivNboAttrLogSaLifecycle's,
// the adapter notifiee is a Kiv::KivNboAttrLogSaAdapter.
//
// Ownership: holds its adapter notifiee counted (which points back
// uncounted) and the bookmark cell of an unfinished collection flow through
// its flow-out; neither holds the controller.
//
//   auto sa = ControllerConfig::KivNboAttrLogSa::KivNboAttrLogSaIs(bits, ctl, 1, out, nullptr);
//   sa->kivOnInit();
//   ctl->fanConfigIs("cpu", FanId(0), FanConfigGroupId(1), 25000, 2, nullptr, nullptr);   // a creation record
#pragma once

#include <Hardware/FanController/ControllerConfig.h>
#include <Kiv/BitSet.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivNboAttrLogSaAdapter.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/StreamAdapter.h>
#include <Models/Export.h>

#include <cstdint>

namespace Hardware::FanController {

class MODELS_EXPORT ControllerConfig::KivNboAttrLogSa
    : public Kiv::KivNboAttrLogSaLifecycle<ControllerConfig::KivNboAttrLogSa, ControllerConfig,
                                           ControllerConfig::NotifieeConst> {
public:
    class KivNboAttrLogSaAdapter_;
    class FlowOut;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<ControllerConfig> const& controller, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);

    ControllerConfig* controllerConfig() const {
        return const_cast<ControllerConfig*>(static_cast<ControllerConfig const*>(kivNotifierEntity()));
    }
    KivNboAttrLogSaAdapter_* kivAdapterNotifiee() const;

    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override;
    void freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) override;
    void kivInstantiateSerialize() override;
    void doSerializeOrphan() override;
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override;
    void handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) override;
    // Runs the handler of `id`: 6, and 258 or -258 with the FanId `key`
    // points to; other ids do nothing.
    virtual void doNotification(Kiv::AttributeId id, void* key);

    virtual void onIsNondestructing();
    virtual void onFanConfig(FanId id);
    // The record of one fan: creation when `fan` is not null, else deletion.
    void kivHandleFanConfigSerializeSing(FanId id, Kiv::Ptr<Fan> const& fan);
    // Every fan between the transaction markers; false when the stream
    // filled before the last (the flow resumes at the bookmarked id).
    bool kivHandleFanConfigSerializeColl();

private:
    void applyFan(Kiv::NboAttrLog::In& in, bool asked);
    // Fans present at a resync's begin marker and not yet repeated, by id.
    std::uint64_t unconfirmed_ = 0;
protected:
    // For a derived adapter that routes the entity's notifications through
    // its own notifiee: this class's notifiee is made unbound.
    KivNboAttrLogSa(Kiv::attrLogSa::RoutedByDerived, Kiv_BitSet bits, Kiv::Ptr<ControllerConfig> const& controller, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
};

class MODELS_EXPORT ControllerConfig::KivNboAttrLogSa::FlowOut : public Kiv::NboAttrLog::FlowOut {
public:
    class KivDirtyBitSet0 : public Kiv::BitSet<32, std::uint32_t> {
    public:
        static constexpr unsigned isNondestructingBit = 0;
        static constexpr unsigned fanConfigBit = 1;
        void kivIsIsNondestructingDirtyIs(bool dirty) { set(isNondestructingBit, dirty); }
        void kivIsFanConfigDirtyIs(bool dirty) { set(fanConfigBit, dirty); }
    };

    // Every own attribute with an id of at least `start` begins dirty.
    FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter, Kiv::ConnectDesc const& desc,
            bool flag, Kiv::AttributeId start);
    ~FlowOut() override;

    KivDirtyBitSet0& kivDirtyBitSet0() { return dirty0_; }
    KivDirtyBitSet0 const& kivDirtyBitSet0() const { return dirty0_; }
    bool hasDirtyAttributes() const override;

private:
    KivDirtyBitSet0 dirty0_;
};

class MODELS_EXPORT ControllerConfig::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public Kiv::KivNboAttrLogSaAdapter<ControllerConfig::KivNboAttrLogSa, ControllerConfig::NotifieeConst> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<ControllerConfig> const& controller,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<ControllerConfig> const& controller, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
    void onFanConfig(FanId id) override;
};

inline ControllerConfig::KivNboAttrLogSa::KivNboAttrLogSaAdapter_*
ControllerConfig::KivNboAttrLogSa::kivAdapterNotifiee() const {
    return static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee());
}

} // namespace Hardware::FanController
