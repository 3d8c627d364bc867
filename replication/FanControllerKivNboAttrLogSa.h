// Hardware::Sb820::FanController::KivNboAttrLogSa: the state adapter of the
// SB820 fan controller on one attribute-log stream.
//
// The fan configurations and isNondestructing are the base's
// (ControllerConfig::KivNboAttrLogSa); this adapter adds ham (386), an
// entity-reference record holding the window's id in the stream (0 for
// none). A window that has no id in the stream yet defers the record: it
// stays dirty in the flow-out (set 1, bit 0) and the flow resumes at 386
// until the id is there. The creation record of a parentless controller
// carries its name. Every notification reaches the adapter through its
// own adapter notifiee; the base's notifiee is left unregistered. Factory
// and lifecycle are Kiv::KivNboAttrLogSaLifecycle's.
//
// Ownership: holds its adapter notifiee counted; the notifiee points back
// uncounted and is a weak reference to the controller.
//
//   Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa = fan->kivNboAttrLogSaIs(bits, 1, out, nullptr);
//   fan->hamIs(window);                  // record (id, 386, true, 0, 0, false) u64 window id
#pragma once

#include "entities/FanController.h"
#include "replication/DerivedKivNboAttrLogSa.h"
#include "replication/KivNboAttrLogSaAdapter.h"
#include "values/Export.h"

#include <Hardware/FanController/ControllerConfigKivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/Ptr.h>

#include <cstdint>

namespace Hardware::Sb820 {

class HWSB820_EXPORT FanController::KivNboAttrLogSa
    : public DerivedKivNboAttrLogSa<FanController::KivNboAttrLogSa, FanController,
                                    ::Hardware::FanController::ControllerConfig::KivNboAttrLogSa> {
public:
    using Base = ::Hardware::FanController::ControllerConfig::KivNboAttrLogSa;
    class KivNboAttrLogSaAdapter_;
    class FlowOut;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<FanController> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
    ~KivNboAttrLogSa() override;


    Kiv::Ptr<FanController> notifier() const {
        return Kiv::Ptr<FanController>(const_cast<FanController*>(kivNotifierEntity()));
    }
    Kiv::Ptr<KivNboAttrLogSaAdapter_> kivNboAttrLogSaAdapter() const;

    // Outgoing flow.
    void doNotification(Kiv::AttributeId id, void* key) override;
    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override;
    void kivInstantiateSerialize() override;
    void doSerializeOrphan() override;
    void handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) override;
    // Receiving side (replication/IncomingRecords.cpp).
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override;
    void doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) override;

    // Attribute handlers: the base's, and the window.
    virtual void onHam();
};

class HWSB820_EXPORT FanController::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public KivNboAttrLogSaAdapter<FanController::KivNboAttrLogSa, FanController::Notifiee> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<FanController> const& entity,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<FanController> const& entity, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
    void onFanConfig(::Hardware::FanController::FanId id) override;
    void onHam() override;
    using FanController::Notifiee::onFanConfig;
};

// The base's dirty set 0 and this type's set 1: bit 0 ham.
class HWSB820_EXPORT FanController::KivNboAttrLogSa::FlowOut
    : public ::Hardware::FanController::ControllerConfig::KivNboAttrLogSa::FlowOut {
public:
    class KivDirtyBitSet1 {
    public:
        bool kivIsHamDirty() const { return (word_ & 1u) != 0; }
        void kivIsHamDirtyIs(bool dirty) { word_ = dirty ? (word_ | 1u) : (word_ & ~1u); }
        std::uint32_t value() const { return word_; }
        void clear() { word_ = 0; }
    private:
        std::uint32_t word_ = 0;
    };

    // Every own attribute of id `start` or above starts dirty (a resync
    // from there); noStart starts clean.
    FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter, Kiv::ConnectDesc const& desc,
            bool flag, Kiv::AttributeId start);
    ~FlowOut() override;

    KivDirtyBitSet1& kivDirtyBitSet1() { return dirty1_; }
    KivDirtyBitSet1 const& kivDirtyBitSet1() const { return dirty1_; }
    bool hasDirtyAttributes() const override;

private:
    KivDirtyBitSet1 dirty1_;
};

inline Kiv::Ptr<FanController::KivNboAttrLogSa::KivNboAttrLogSaAdapter_>
FanController::KivNboAttrLogSa::kivNboAttrLogSaAdapter() const {
    return Kiv::Ptr<KivNboAttrLogSaAdapter_>(static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee()));
}

} // namespace Hardware::Sb820
