// Kiv::StreamAdapter: the framework half of a state adapter, one per entity
// and output stream. The library's generated adapters derive from it
// (through Kiv::Entity::KivNboAttrLogSa) and override the flow and
// deserialisation slots; what is here are the defaults they build on:
//
//   stream        nboAttrLogOut(), streamDemuxer() (the demuxer of the
//                 input of the stream's connection), flowOut()
//   entity id     per stream, valid when odd; kivOnInit()/doAssignEntityId()
//                 take the stream's id for the entity (giving one if it has
//                 none), doEntityIdIs() binds a received one. Either way the
//                 adapter is the demuxer's reactor for the id, so records of
//                 the peer about that entity reach it.
//   outgoing      prepareImmediateTransmission, continueFlowOut, doThis
//                 (resend everything: a flow from attribute 0), runFlowOut
//                 (drives handleAttrFlowOut while the stream has room; a
//                 flow left unfinished resumes when room comes back),
//                 sendTransactionMarker (a framework record 137)
//   incoming      handlingFlowInFor, doBaseKivNboAttrLogSaMsg (sync mode 135;
//                 others skipped and counted), handleAttrTransaction (drops
//                 the flow-in at a commit or abort)
//   lifecycle     doRemountSelf (move to another stream or none),
//                 syncModeIs, doFixChildFlags (a child takes the sync mode)
//
// Option bits used here: 2 read-only stream, 4 active, 22 scheduled flow-out
// being handled; notificationBitMask() is every bit except those the adapter
// keeps for itself (4, 6, 19, 22).
//
// Ownership: holds its stream and its flow-out counted, its
// entity uncounted (the adapter notifiee is a weak reference, and the entity
// forgets its adapters as it goes). Runs on the stream's activity thread.
//
//   Ptr<FlowOut> f = streamDemuxer()->createFlowOut(this, {}, false, FlowOut::noStart);
//   f->attrIdIs(id);     // deferred: resumes in handleAttrFlowOut(id)
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Export.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/NotifieeConst.h>

#include <cstdint>

namespace Kiv {

class KivAttr;

using Kiv_BitSet = PtrInterface::NotifieeConst::Kiv_BitSet;
// The option bits a caller chooses for an adapter: all but 4, 6, 19 and 22.
KIV_EXPORT Kiv_BitSet notificationBitMask();

// A message channel: the route a group of adapters shares. Only what state
// adapters touch: an entry with a mode, and the id being deserialised.
class KIV_EXPORT MsgChannel {
public:
    class Constrainer {
    public:
        // Modes: 0 none, 1 a reference was resolved, 3 synchronised.
        class KivEntry {
        public:
            unsigned int mode() const { return mode_; }
            void modeIs(unsigned int m) { mode_ = m; }
        private:
            unsigned int mode_ = 0;
        };
    };
    // While alive, a state adapter that gets an id for a child of `parent`
    // on its own takes `id` (the id the peer gave in the record being applied).
    class KIV_EXPORT DeserializingEidAnchor {
    public:
        DeserializingEidAnchor(EntityId id, Entity const* parent);
        ~DeserializingEidAnchor();
        DeserializingEidAnchor(DeserializingEidAnchor const&) = delete;
        DeserializingEidAnchor& operator=(DeserializingEidAnchor const&) = delete;
        static EntityId current(Entity const* parent);
    private:
        EntityId id_;
        Entity const* parent_;
        DeserializingEidAnchor* outer_;
    };
};

class KIV_EXPORT StreamAdapter : public PtrInterface::NotifieeConst {
public:
    // 0 not synchronised, 1 live, 2 resync: the peer is sent everything again.
    enum class SyncMode : std::uint32_t { notSynced = 0, live = 1, resync = 2 };
    enum class AttrTransactionType : std::uint32_t { begin = 0, abort = 1, commit = 2 };
    // The header's flags and numbers, as the demuxer read them.
    struct DeserializationOptions {
        bool firstFlag = false;
        std::uint32_t firstNumber = 0;
        std::uint32_t secondNumber = 0;
        bool secondFlag = false;
    };
    static constexpr unsigned readOnlyBit = 2;
    static constexpr unsigned flowOutHandlingBit = 22;

    StreamAdapter(Kiv_BitSet bits, unsigned int n, Ptr<NboAttrLog::Out> const& out, PtrInterface* channelOwner);
    ~StreamAdapter() override;

    bool isStreamAdapter() const override { return true; }
    // This adapter as an entity's state adapter, or null: the answer of a
    // dynamic cast, without its search (observer-list walks ask it often).
    virtual Entity::KivNboAttrLogSa* entityStateAdapter() { return nullptr; }

    Ptr<NboAttrLog::Out> const& nboAttrLogOut() const { return out_; }
    // The demuxer of the stream's paired input, looked up each time (an
    // adapter never holds it: the demuxer holds its reactors).
    Ptr<NboAttrLog::Demuxer> streamDemuxer() const;
    Ptr<NboAttrLog::FlowOut> const& flowOut() const { return flowOut_; }
    // Makes this adapter's flow-out; a type with its own FlowOut overrides it.
    virtual Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out, ConnectDesc const& desc,
                                               bool flag, AttributeId start);
    // Sets or drops the flow-out (dropping frees its resync state first).
    void flowOutSet(Ptr<NboAttrLog::FlowOut> const& f);
    unsigned int creationNumber() const { return n_; }
    PtrInterface* channelOwner() const { return owner_; }

    Entity* kivNotifierEntity() { return entity_; }
    Entity const* kivNotifierEntity() const { return entity_; }
    void notifierEntityIs(Entity* e) { entity_ = e; }

    EntityId entityId() const { return entityId_; }
    bool entityIdInitialized() const { return NboAttrLog::isValid(entityId_); }
    virtual void entityIdIs(EntityId id) { entityId_ = id; }
    bool hasUnifiedEntityId() const { return unified_; }
    virtual void doAssignEntityId();
    virtual void doEntityIdIs(EntityId id, Ptr<NboAttrLog::Demuxer> const& demuxer, bool unified);
    virtual void kivOnInit();

    SyncMode syncMode() const { return syncMode_; }
    virtual void syncModeIs(SyncMode mode);

    MsgChannel::Constrainer::KivEntry* msgChannelEntry() const { return channelEntry_; }
    void msgChannelIs(MsgChannel::Constrainer::KivEntry* e) { channelEntry_ = e; }

    // Outgoing.
    virtual bool prepareImmediateTransmission(AttributeId id, bool full);
    virtual bool continueFlowOut() const;
    virtual bool convertedToWritable(bool force);
    [[noreturn]] virtual void doThrowReadOnly(KivAttr const* attr) const;
    virtual void sendTransactionMarker(AttributeId id, AttrTransactionType type, unsigned int n);
    void sendTransactionMarker(AttributeId id, unsigned int type, unsigned int n) {
        sendTransactionMarker(id, static_cast<AttrTransactionType>(type), n);
    }
    virtual AttributeId handleAttrFlowOut(AttributeId from);
    virtual void freeResyncState(Ptr<NboAttrLog::FlowOut> const& f);
    virtual void kivInstantiateSerialize();
    virtual void doSerializeOrphan();
    virtual void doThis();
    // Runs the flow-out until it completes or the stream is full; returns
    // true when complete (the flow-out is then dropped).
    bool runFlowOut();
    virtual void doFixChildFlags(StreamAdapter* child);
    virtual void doRemountSelf(Ptr<NboAttrLog::Out> const& out);

    // Incoming.
    bool handlingFlowInFor(AttributeId id) const;
    virtual bool readOnlyRemoteOk(AttributeId id) const;
    virtual void handleAttrDeserialization(AttributeId id, DeserializationOptions options, unsigned int length,
                                           Ptr<NboAttrLog::In> const& input);
    virtual void doBaseKivNboAttrLogSaMsg(AttributeId id, DeserializationOptions options, unsigned int length,
                                          Ptr<NboAttrLog::In> const& input);
    virtual void handleAttrTransaction(AttributeId id, AttrTransactionType type, unsigned int n);

    // The input of this adapter's stream's connection, or null.
    Ptr<NboAttrLog::In> pairedIn() const;

private:
    void unbind();
    void waitForRoom();

    Ptr<NboAttrLog::Out> out_;
    Ptr<NboAttrLog::FlowOut> flowOut_;
    Entity* entity_ = nullptr;
    EntityId entityId_ = 0;
    bool unified_ = false;
    bool waiting_ = false;
    unsigned int n_;
    PtrInterface* owner_;
    SyncMode syncMode_ = SyncMode::notSynced;
    MsgChannel::Constrainer::KivEntry* channelEntry_ = nullptr;
};

// Converts a received mode; a number out of range raises Kiv::RangeException.
KIV_EXPORT StreamAdapter::SyncMode SyncModeInstance(std::uint32_t v);

} // namespace Kiv
