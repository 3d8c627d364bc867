// Kiv::NboAttrLog::Demuxer: routes the records of one input to the state
// adapters registered under their entity ids.
//
// For each complete record (see NboAttrLog.h for the framework ids):
//   136 (creation)      the type ids are tried in order against the orphan
//                       factories (orphanFactoryIs); the first that is known
//                       makes the entity from section 3 and its state
//                       adapter on the paired output, which is bound to the
//                       record's section-4 id. The demuxer holds the orphan.
//   137 (transaction)   reactor(id)->handleAttrTransaction(aid, type, n)
//   anything else       reactor(id)->handleAttrDeserialization(aid, options,
//                       length, input): input is null when the reactor's own
//                       stream is this input's pair (it applies the record),
//                       and this input otherwise (another stream asks; the
//                       adapter answers with its current value).
// A record for an unknown id or type, and a reactor that throws, are counted
// (unroutedRecords, failedRecords, lastError) and the next record goes on: a
// bad record never stops the stream. A refused one does: a record over one
// of the input's receiving limits (Connection.h, ReceiveLimits), or one that
// would bind an entity id the peer may not bind (receivedEntityIdCheck), is
// refused before anything of it is applied, counted on the input
// (refusedRecords, lastRefusal) and closes the connection.
//
// Ownership: the input holds its demuxer (Demuxer::DemuxerIs), the demuxer
// holds its reactors and orphans counted, and keeps an uncounted back pointer
// to the input. Every live demuxer is listed by the process-wide manager.
//
//   auto demux = Kiv::NboAttrLog::Demuxer::DemuxerIs(in);
//   demux->orphanFactoryIs("Hardware::Sb820::LedBlock", {makeLedBlock, makeLedBlockSa});
//   demux->reactorIs(id, adapter);
#pragma once

#include <Kiv/Export.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NotifieeConst.h>

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kiv {
namespace NboAttrLog {

class KIV_EXPORT Demuxer : public PtrInterface {
public:
    using Kiv_BitSet = PtrInterface::NotifieeConst::Kiv_BitSet;
    // Makes an entity of one type from an incoming log, and its state adapter.
    struct OrphanFactory {
        std::function<Ptr<Entity>(Ptr<In> const& input, Kiv_BitSet bits, unsigned int n, PtrInterface* owner)> newEntity;
        std::function<Ptr<StreamAdapter>(Ptr<Entity> const& entity, Kiv_BitSet bits, unsigned int n,
                                         Ptr<Out> const& out, PtrInterface* owner)> stateAdapterIs;
    };

    // The demuxer of `input`, made on first call.
    static Ptr<Demuxer> DemuxerIs(Ptr<In> const& input);
    ~Demuxer() override;

    In* input() const { return input_; }
    // The output paired with the input (its connection's), or null.
    Ptr<Out> pairedOut() const;

    // Reactors by entity id.
    Ptr<StreamAdapter> reactor(EntityId id) const;
    void reactorIs(EntityId id, Ptr<StreamAdapter> const& reactor);
    Ptr<StreamAdapter> reactorDel(EntityId id);
    // True when `r` is the reactor for `id` (no count taken).
    bool reactorIsOf(EntityId id, StreamAdapter const* r) const {
        auto it = reactors_.find(id);
        return it != reactors_.end() && it->second.ptr() == r;
    }
    std::size_t reactors() const { return reactors_.size(); }

    // The registration point of the type registry.
    void orphanFactoryIs(String8 const& typeName, OrphanFactory factory);
    void orphanFactoryDel(String8 const& typeName);
    // Asked for a type id that has no factory yet: answers the factory of
    // that type, or one without makers when it has none. A factory it
    // answers is kept, as if given with orphanFactoryIs.
    using OrphanFactoryResolver = std::function<OrphanFactory(std::string_view typeName)>;
    void orphanFactoryResolverIs(OrphanFactoryResolver resolver) { resolver_ = std::move(resolver); }
    // Option bits and channel owner given to orphans' state adapters.
    void orphanOptionsIs(Kiv_BitSet bits) { orphanBits_ = bits; }
    void orphanChannelOwnerIs(PtrInterface* owner) { orphanOwner_ = owner; }
    Ptr<Entity> orphan(EntityId id) const;
    // An entity referred to by id: the orphan, else the reactor's entity.
    Ptr<Entity> entity(EntityId id) const;
    // Refuses (AttrLogRefusedException) an id received for a new entity or
    // a new binding of `rebound`: an id that is not valid, that carries the
    // receiver's own side bit (the paired output gives those out), that is
    // bound to another entity than `rebound` (an orphan, or a reactor's
    // entity), or a new id once the stream holds ReceiveLimits::maxEntities.
    // Called before anything of the record is applied.
    void receivedEntityIdCheck(EntityId id, Entity const* rebound) const;
    // Drops an ephemeral entity (an orphan) held under `id` that is not
    // `entity`; with `adopt`, `entity` becomes the one held there. Returns
    // true when an orphan was dropped.
    bool checkEphemeralEntityDeletion(Ptr<Entity> const& entity, EntityId id, bool adopt);

    // Flow-in state by entity id.
    Ptr<FlowIn> flowIn(EntityId id) const;
    Ptr<FlowIn> flowInIs(EntityId id);
    void flowInDel(EntityId id);

    // The flow-out of `adapter`, made with its flowOutIs when it has none,
    // and the adapter listed to resume when the stream has room again.
    Ptr<FlowOut> createFlowOut(StreamAdapter* adapter, ConnectDesc const& desc, bool flag, AttributeId start);

    // The mode value: 0 idle, 1 live, 2 resync. State adapters consult it.
    unsigned int mode() const { return mode_; }
    void modeIs(unsigned int m) { mode_ = m; }
    void unknownEnumsInc(unsigned int n) { unknownEnums_ += n; }
    unsigned long long unknownEnums() const { return unknownEnums_; }
    unsigned long long unroutedRecords() const { return unrouted_; }
    unsigned long long failedRecords() const { return failed_; }
    String8 const& lastError() const { return lastError_; }
    // Told of each record that failed, after it was counted: its header and
    // the error. For an owner that reports or sorts failures.
    using FailedReactor = std::function<void(MsgHeader const& header, std::exception const& error)>;
    void failedReactorIs(FailedReactor reactor) { failedReactor_ = std::move(reactor); }

    // True while a record for (id, aid) is being applied.
    bool applying(EntityId id, AttributeId aid) const;

    // Handles every complete record buffered on the input.
    void dispatch();

private:
    explicit Demuxer(In* input);
    void route(Ptr<In> const& in);
    void create(Ptr<In> const& in);
    friend class In;

    In* input_;
    std::unordered_map<EntityId, Ptr<StreamAdapter>> reactors_;
    std::unordered_map<EntityId, Ptr<Entity>> orphans_;
    std::unordered_map<EntityId, Ptr<FlowIn>> flowIns_;
    // Looked up by a type name read in place (std::string_view), without a copy.
    struct TypeNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, OrphanFactory, TypeNameHash, std::equal_to<>> factories_;
    OrphanFactoryResolver resolver_;
    OrphanFactory const* factoryFor(std::string_view typeName);
    Kiv_BitSet orphanBits_;
    PtrInterface* orphanOwner_ = nullptr;
    unsigned int mode_ = 0;
    unsigned long long unknownEnums_ = 0, unrouted_ = 0, failed_ = 0;
    String8 lastError_;
    FailedReactor failedReactor_;
    EntityId applyingId_ = 0;
    AttributeId applyingAid_ = 0;
    bool dispatching_ = false;
};

// Every live demuxer of the process, for records that concern an entity on
// all streams (a sync-mode change). Guarded by a mutex: demuxers of
// different activity threads come and go.
class KIV_EXPORT DemuxerManager {
public:
    // A snapshot: each demuxer is held for as long as the copy lives.
    std::vector<Ptr<Demuxer>> nboDemuxerIterator() const;
private:
    friend class Demuxer;
    void demuxerIs(Demuxer* d);
    void demuxerDel(Demuxer* d);
    mutable std::mutex mutex_;
    std::vector<Demuxer*> demuxers_;
};

} // namespace NboAttrLog

KIV_EXPORT NboAttrLog::DemuxerManager& globalNboAttrLogDemuxerManager();
// The demuxer of an input, or null when it has none (or no input).
KIV_EXPORT Ptr<NboAttrLog::Demuxer> demuxFor(Ptr<NboAttrLog::In> const& in);
KIV_EXPORT Ptr<NboAttrLog::Demuxer> demuxFor(Ptr<Connection::In> const& in);

} // namespace Kiv
