// Hardware::Sb820::Sb820Config::KivNboAttrLogSa: the state adapter of one
// SB820 configuration on one attribute-log stream.
//
// It follows the configuration through its adapter notifiee. Its own
// scalar records are isNondestructing (6) and configReady (264), bool
// records, and opMode (263), an enumeration record; each is written at once
// or deferred through its FlowOut and resumed by handleAttrFlowOut, which
// walks the attributes 6, 258 ... 264 in order. The entity-valued
// attributes (ham 258, gpo 259, ledBlock 260, tempSensor 261,
// fanController 262) give every child a child state adapter on the same
// stream, announced by child-creation and deletion records; whole
// collections go between transaction markers and resume at a bookmark.
// The creation record of a parentless configuration carries its name.
// Factory and lifecycle are Kiv::KivNboAttrLogSaLifecycle's.
//
// Ownership: holds its adapter notifiee counted; the notifiee points back
// uncounted and is a weak reference to the configuration. Child adapters
// are held by the stream's demultiplexer, not by this adapter. The
// flow-out's bookmark is a cell made with new: a Kiv::Name for gpo and
// ledBlock, an Sb820TempInput for tempSensor; freeResyncState frees it, and
// so does the adapter's destruction when one is left.
//
//   Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa = cfg->kivNboAttrLogSaIs(bits, 1, out, nullptr);
//   cfg->opModeIs(standbyMode);          // record (id, 263, true, 0, 0, false) int
#pragma once

#include "entities/Sb820Config.h"
#include "replication/KivNboAttrLogSaAdapter.h"
#include "values/Export.h"
#include "values/Sb820TempInput.h"

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivNboAttrLogSaAdapter.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/Ptr.h>

#include <cstdint>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820Config::KivNboAttrLogSa
    : public Kiv::KivNboAttrLogSaLifecycle<Sb820Config::KivNboAttrLogSa, Sb820Config, Sb820Config::Notifiee> {
public:
    class KivNboAttrLogSaAdapter_;
    class FlowOut;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Sb820Config> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
    ~KivNboAttrLogSa() override;

    void syncModeIs(SyncMode mode) override;

    Sb820Config* kivNotifierEntity() {
        return static_cast<Sb820Config*>(Kiv::StreamAdapter::kivNotifierEntity());
    }
    Sb820Config const* kivNotifierEntity() const {
        return static_cast<Sb820Config const*>(Kiv::StreamAdapter::kivNotifierEntity());
    }
    Kiv::Ptr<Sb820Config> notifier() const { return Kiv::Ptr<Sb820Config>(const_cast<Sb820Config*>(kivNotifierEntity())); }
    Kiv::Ptr<KivNboAttrLogSaAdapter_> kivNboAttrLogSaAdapter() const;

    // Outgoing flow.
    virtual void doNotification(Kiv::AttributeId id, void* key);
    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override;
    void freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) override;
    void kivInstantiateSerialize() override;
    void doSerializeOrphan() override;

    // Attribute handlers, in id order.
    virtual void onIsNondestructing();
    virtual void onHam();
    virtual void onGpo(Kiv::Name const& name);
    virtual void onLedBlock(Kiv::Name const& name);
    virtual void onTempSensor(Sb820TempInput input);
    virtual void onFanController();
    virtual void onOpMode();
    virtual void onConfigReady();

    // Children and collections: the child adapters on this stream, their
    // single-element and whole-collection flows, and the receiving side.
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> hamNboAttrLogAdapterIs(Kiv_BitSet bits, Kiv::Ptr<Fru::PciHam> const& ham,
                                                                  unsigned int n,
                                                                  Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                                                  Kiv::PtrInterface* channelOwner);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> gpoNboAttrLogAdapterIs(Kiv_BitSet bits, Kiv::Ptr<Sb820Gpo> const& gpo,
                                                                  unsigned int n,
                                                                  Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                                                  Kiv::PtrInterface* channelOwner);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> ledBlockNboAttrLogAdapterIs(Kiv_BitSet bits,
                                                                       Kiv::Ptr<LedBlock> const& ledBlock,
                                                                       unsigned int n,
                                                                       Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                                                       Kiv::PtrInterface* channelOwner);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> tempSensorNboAttrLogAdapterIs(
        Kiv_BitSet bits, Kiv::Ptr<Sb820TempSensor> const& tempSensor, unsigned int n,
        Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> fanControllerNboAttrLogAdapterIs(
        Kiv_BitSet bits, Kiv::Ptr<FanController> const& fanController, unsigned int n,
        Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> hamNboAttrLogAdapterDel(Kiv::Ptr<Fru::PciHam> const& ham);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> gpoNboAttrLogAdapterDel(Kiv::Ptr<Sb820Gpo> const& gpo);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> ledBlockNboAttrLogAdapterDel(Kiv::Ptr<LedBlock> const& ledBlock);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> tempSensorNboAttrLogAdapterDel(Kiv::Ptr<Sb820TempSensor> const& tempSensor);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> fanControllerNboAttrLogAdapterDel(
        Kiv::Ptr<FanController> const& fanController);

    // Always null: a child's adapter is found through the child itself
    // (kivNboAttrLogSa), never through its parent's.
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> hamNboAttrLogAdapter(Kiv::Ptr<Fru::PciHam const> const&) const {
        return nullptr;
    }
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> gpoNboAttrLogAdapter(Kiv::Ptr<Sb820Gpo const> const&) const {
        return nullptr;
    }
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> ledBlockNboAttrLogAdapter(Kiv::Ptr<LedBlock const> const&) const {
        return nullptr;
    }
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> tempSensorNboAttrLogAdapter(Kiv::Ptr<Sb820TempSensor const> const&) const {
        return nullptr;
    }
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> fanControllerNboAttrLogAdapter(
        Kiv::Ptr<FanController const> const&) const {
        return nullptr;
    }

    virtual void kivHandleGpoSerializeSing(Kiv::Name const& name, Kiv::Ptr<Sb820Gpo> const& gpo);
    virtual void kivHandleLedBlockSerializeSing(Kiv::Name const& name, Kiv::Ptr<LedBlock> const& ledBlock);
    virtual void kivHandleTempSensorSerializeSing(Sb820TempInput input, Kiv::Ptr<Sb820TempSensor> const& tempSensor);
    // True when the whole collection has been sent.
    virtual bool kivHandleGpoSerializeColl();
    virtual bool kivHandleLedBlockSerializeColl();
    virtual bool kivHandleTempSensorSerializeColl();

    void doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) override;
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override;
    void handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) override;

private:
    // The five collection transactions of a (re)synchronisation, when the
    // demultiplexer is idle or live and a record is being applied.
    void syncTransactionsRun();

    // Set by doSerializeOrphan once its whole-tree flow has run: the
    // children went out with it, and kivInstantiateSerialize sends none again.
    bool treeFlowed_ = false;
};

class HWSB820_EXPORT Sb820Config::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public KivNboAttrLogSaAdapter<Sb820Config::KivNboAttrLogSa, Sb820Config::Notifiee> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Sb820Config> const& entity,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<Sb820Config> const& entity, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
    void onHam() override;
    void onGpo(Kiv::Name const& name) override;
    void onLedBlock(Kiv::Name const& name) override;
    void onTempSensor(Sb820TempInput input) override;
    void onFanController() override;
    void onOpMode() override;
    void onConfigReady() override;
    using Sb820Config::Notifiee::onGpo;
    using Sb820Config::Notifiee::onLedBlock;
    using Sb820Config::Notifiee::onTempSensor;
};

// The deferred state of the configuration's flow: one dirty bit per own
// attribute, bit 0 isNondestructing, 1 ham, 2 gpo, 3 ledBlock, 4
// tempSensor, 5 fanController, 6 opMode, 7 configReady.
class HWSB820_EXPORT Sb820Config::KivNboAttrLogSa::FlowOut : public Kiv::NboAttrLog::FlowOut {
public:
    class KivDirtyBitSet0 {
    public:
        enum Bit : unsigned {
            isNondestructing = 0, ham, gpo, ledBlock, tempSensor, fanController, opMode, configReady
        };
        bool dirty(Bit bit) const { return (word_ >> bit) & 1u; }
        void dirtyIs(Bit bit, bool on) { word_ = on ? (word_ | (1u << bit)) : (word_ & ~(1u << bit)); }
        void kivIsIsNondestructingDirtyIs(bool d) { dirtyIs(isNondestructing, d); }
        void kivIsHamDirtyIs(bool d) { dirtyIs(ham, d); }
        void kivIsGpoDirtyIs(bool d) { dirtyIs(gpo, d); }
        void kivIsLedBlockDirtyIs(bool d) { dirtyIs(ledBlock, d); }
        void kivIsTempSensorDirtyIs(bool d) { dirtyIs(tempSensor, d); }
        void kivIsFanControllerDirtyIs(bool d) { dirtyIs(fanController, d); }
        void kivIsOpModeDirtyIs(bool d) { dirtyIs(opMode, d); }
        void kivIsConfigReadyDirtyIs(bool d) { dirtyIs(configReady, d); }
        std::uint32_t value() const { return word_; }
        void clear() { word_ = 0; }
    private:
        std::uint32_t word_ = 0;
    };
    // The dirty bit of an own attribute id (6 and 258 to 264).
    static KivDirtyBitSet0::Bit dirtyBitOf(Kiv::AttributeId id);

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

inline Kiv::Ptr<Sb820Config::KivNboAttrLogSa::KivNboAttrLogSaAdapter_>
Sb820Config::KivNboAttrLogSa::kivNboAttrLogSaAdapter() const {
    return Kiv::Ptr<KivNboAttrLogSaAdapter_>(static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee()));
}

} // namespace Hardware::Sb820
