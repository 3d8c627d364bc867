// Hardware::Sb820::LedBlock::KivNboAttrLogSa: the state adapter of one LED
// block on one attribute-log stream.
//
// It follows the block through its adapter notifiee and writes the block's
// own record, isNondestructing (6, a bool record), at once or deferred
// through its FlowOut; the creation record of a parentless block carries
// name, redOffset, greenOffset and the ledConfig reference (0 when null).
// Everything else is the framework's (Kiv::Entity::KivNboAttrLogSa); factory
// and lifecycle are Kiv::KivNboAttrLogSaLifecycle's.
//
// Ownership: holds its adapter notifiee counted; the notifiee points back
// uncounted and is a weak reference to the block. The adapter is held by
// whoever asked for it and by the stream's demultiplexer once it has an id.
//
//   Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa = block->kivNboAttrLogSaIs(bits, 1, out, nullptr);
//   block->isNondestructingIs(true);     // record (id, 6, false, 1, 0, false) true
#pragma once

#include "entities/LedBlock.h"
#include "replication/KivNboAttrLogSaAdapter.h"
#include "values/Export.h"

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivNboAttrLogSaAdapter.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/Ptr.h>

#include <cstdint>

namespace Hardware::Sb820 {

class HWSB820_EXPORT LedBlock::KivNboAttrLogSa
    : public Kiv::KivNboAttrLogSaLifecycle<LedBlock::KivNboAttrLogSa, LedBlock, LedBlock::Notifiee> {
public:
    class KivNboAttrLogSaAdapter_;
    class FlowOut;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<LedBlock> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);

    void syncModeIs(SyncMode mode) override;

    LedBlock* kivNotifierEntity() { return static_cast<LedBlock*>(Kiv::StreamAdapter::kivNotifierEntity()); }
    LedBlock const* kivNotifierEntity() const {
        return static_cast<LedBlock const*>(Kiv::StreamAdapter::kivNotifierEntity());
    }
    Kiv::Ptr<KivNboAttrLogSaAdapter_> kivNboAttrLogSaAdapter() const;

    // Outgoing flow.
    virtual void doNotification(Kiv::AttributeId id, void* key);
    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override;
    void freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) override;
    void kivInstantiateSerialize() override;
    void doSerializeOrphan() override;
    void handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) override;
    // Receiving side (replication/IncomingRecords.cpp).
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override;
    void doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) override;

    // Attribute handlers.
    virtual void onIsNondestructing();
};

class HWSB820_EXPORT LedBlock::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public KivNboAttrLogSaAdapter<LedBlock::KivNboAttrLogSa, LedBlock::Notifiee> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<LedBlock> const& entity,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<LedBlock> const& entity, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
};

// The deferred state of the block's flow: one dirty bit per own attribute.
class HWSB820_EXPORT LedBlock::KivNboAttrLogSa::FlowOut : public Kiv::NboAttrLog::FlowOut {
public:
    class KivDirtyBitSet0 {
    public:
        bool kivIsIsNondestructingDirty() const { return (word_ & 1u) != 0; }
        void kivIsIsNondestructingDirtyIs(bool dirty) { bitIs(0, dirty); }
        std::uint32_t value() const { return word_; }
        void clear() { word_ = 0; }
    private:
        void bitIs(unsigned bit, bool on) { word_ = on ? (word_ | (1u << bit)) : (word_ & ~(1u << bit)); }
        std::uint32_t word_ = 0;
    };

    // Every own attribute of id `start` or above starts dirty (a resync
    // from there); noStart starts clean.
    FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter, Kiv::ConnectDesc const& desc,
            bool flag, Kiv::AttributeId start);
    ~FlowOut() override;

    KivDirtyBitSet0& kivDirtyBitSet0() { return dirty0_; }
    KivDirtyBitSet0 const& kivDirtyBitSet0() const { return dirty0_; }
    bool hasDirtyAttributes() const override;

private:
    KivDirtyBitSet0 dirty0_;
};

inline Kiv::Ptr<LedBlock::KivNboAttrLogSa::KivNboAttrLogSaAdapter_>
LedBlock::KivNboAttrLogSa::kivNboAttrLogSaAdapter() const {
    return Kiv::Ptr<KivNboAttrLogSaAdapter_>(static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee()));
}

} // namespace Hardware::Sb820
