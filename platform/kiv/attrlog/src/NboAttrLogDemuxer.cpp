/*
 * Takes records from an input and hands each to the adapter registered for its entity id, while a
 * creation record builds a new entity and adapter through a factory. dispatch() reads the records
 * in order, route() picks the receiver and create() handles the new entities. Reactors, orphans
 * and flow-ins are tables keyed by entity id, and the stream's limits are checked against them.
 * Refusals and memory exhaustion end the connection; other standard exceptions raised by a record
 * are counted and reading goes on.
 */
#include <Kiv/NboAttrLogDemuxer.h>

#include <Kiv/StreamAdapter.h>

#include <Kiv/CastMemo.h>
#include <Kiv/Format.h>
#include <Kiv/TextForms.h>

#include <algorithm>
#include <new>

namespace Kiv {
namespace NboAttrLog {

// ---- DemuxerManager ----

std::vector<Ptr<Demuxer>> DemuxerManager::nboDemuxerIterator() const {
    std::lock_guard lock(mutex_);
    std::vector<Ptr<Demuxer>> out;
    out.reserve(demuxers_.size());
    // A demuxer stays listed until its destructor removes it, so one whose destruction has begun
    // can still turn up here and must not be given a new reference.
    for (Demuxer* d : demuxers_)
        if (!d->kivIsDestroying()) out.emplace_back(d);
    return out;
}

void DemuxerManager::demuxerIs(Demuxer* d) {
    std::lock_guard lock(mutex_);
    demuxers_.push_back(d);
}

void DemuxerManager::demuxerDel(Demuxer* d) {
    std::lock_guard lock(mutex_);
    std::erase(demuxers_, d);
}

// ---- Demuxer ----

Ptr<Demuxer> Demuxer::DemuxerIs(Ptr<In> const& input) {
    if (!input) throwRangeException("null ValidPtr");
    // An input has at most one demuxer, so asking again returns the same one with its tables
    // intact.
    if (input->demuxer_) return Ptr<Demuxer>(input->demuxer_);
    Ptr<Demuxer> d(new Demuxer(input.ptr()));
    // The input holds its demuxer for as long as it lives.
    d->newRef();
    // The input's destructor gives this reference back and clears input_, so a demuxer that
    // someone else still holds finds null there and not a dangling pointer.
    input->demuxer_ = d.ptr();
    input->arrivalReaderIs(true);
    return d;
}

Demuxer::Demuxer(In* input) : input_(input) { globalNboAttrLogDemuxerManager().demuxerIs(this); }

Demuxer::~Demuxer() { globalNboAttrLogDemuxerManager().demuxerDel(this); }

Ptr<Out> Demuxer::pairedOut() const {
    Connection* c = input_ ? input_->connection() : nullptr;
    struct PairedOut {};
    return c ? Ptr<Out>(castMemo<Out, PairedOut>(c->out().ptr())) : nullptr;
}

Ptr<StreamAdapter> Demuxer::reactor(EntityId id) const {
    Ptr<StreamAdapter> const* found = reactors_.find(id);
    return found ? *found : nullptr;
}

void Demuxer::reactorIs(EntityId id, Ptr<StreamAdapter> const& reactor) {
    if (!isValid(id)) return;
    if (reactor)
        reactors_.assign(id, reactor);
    else
        reactors_.take(id);   // the adapter is let go once the table is whole again
}

Ptr<StreamAdapter> Demuxer::reactorDel(EntityId id) { return reactors_.take(id); }

void Demuxer::orphanFactoryIs(String8 const& typeName, OrphanFactory factory) {
    factories_[typeName.str()] = std::move(factory);
}

void Demuxer::orphanFactoryDel(String8 const& typeName) { factories_.erase(typeName.str()); }

Demuxer::OrphanFactory const* Demuxer::factoryFor(std::string_view typeName) {
    auto it = factories_.find(typeName);
    if (it == factories_.end()) {
        // The resolver is asked only on a miss, so a registered factory takes precedence over it.
        if (!resolver_) return nullptr;
        // Only a type that has makers is kept: a peer naming endless unknown
        // types grows nothing.
        OrphanFactory f = resolver_(typeName);
        if (!f.newEntity || !f.stateAdapterIs) return nullptr;
        it = factories_.emplace(std::string(typeName), std::move(f)).first;
    }
    return &it->second;
}

Ptr<Entity> Demuxer::orphan(EntityId id) const {
    auto it = orphans_.find(id);
    return it == orphans_.end() ? nullptr : it->second;
}

// The orphan table is asked first; otherwise the entity is reached through its adapter. Null means
// that neither knows the id, or that the adapter has no entity.
Ptr<Entity> Demuxer::entity(EntityId id) const {
    if (Ptr<Entity> e = orphan(id)) return e;
    Ptr<StreamAdapter> r = reactor(id);
    return r ? Ptr<Entity>(r->kivNotifierEntity()) : nullptr;
}

// Raises a refusal unless the id may be bound. An id already held passes only if its holder is
// `rebound`; the entity limit applies just to ids that neither table knows.
void Demuxer::receivedEntityIdCheck(EntityId id, Entity const* rebound) const {
    auto const number = static_cast<unsigned long long>(id);
    if (!isValid(id)) throwAttrLogRefusedException(format("entity id %llu is not a valid id", number));
    // Out::entityIdFor() puts the side in bit 1: serial 3 gives 13 on side 0 and 15 on side 1. A
    // received id with this side's bit could therefore clash with one handed out here.
    if (Ptr<Out> out = pairedOut(); out && out->isOwnSide(id))
        throwAttrLogRefusedException(format("entity id %llu is in use: it carries this side's bit", number));
    Entity const* holder = nullptr;
    if (auto o = orphans_.find(id); o != orphans_.end())
        holder = o->second.ptr();
    else if (Ptr<StreamAdapter> const* r = reactors_.find(id))
        holder = *r ? (*r)->kivNotifierEntity() : nullptr;
    else if (input_ && reactors_.size() + orphans_.size() >= input_->limits().maxEntities)
        throwAttrLogRefusedException(format("entity id %llu refused: the stream holds %zu entities, the limit",
                                            number, reactors_.size() + orphans_.size()));
    else
        return;
    // The test for a null holder matters: create() passes a null `rebound`, which would otherwise
    // match a reactor that has no entity.
    if (holder == rebound && holder) return;
    throwAttrLogRefusedException(format("entity id %llu is in use by %s", number,
                                        holder ? valueToStrep(holder->fullName()).charPtr() : "a reactor"));
}

// Returns true only when a different entity was dropped from this id. With `adopt` the given
// entity then takes the place, and the table keeps it alive.
bool Demuxer::checkEphemeralEntityDeletion(Ptr<Entity> const& entity, EntityId id, bool adopt) {
    bool dropped = false;
    auto it = orphans_.find(id);
    if (it != orphans_.end() && it->second != entity) {
        orphans_.erase(it);
        dropped = true;
    }
    if (adopt && entity) orphans_[id] = entity;
    return dropped;
}

Ptr<FlowIn> Demuxer::flowIn(EntityId id) const {
    auto it = flowIns_.find(id);
    return it == flowIns_.end() ? nullptr : it->second;
}

// Finds or makes the flow-in; an existing one is returned as it is, so its record count carries
// on.
Ptr<FlowIn> Demuxer::flowInIs(EntityId id) {
    Ptr<FlowIn>& f = flowIns_[id];
    if (!f) f = Ptr<FlowIn>(new FlowIn(id));
    return f;
}

void Demuxer::flowInDel(EntityId id) { flowIns_.erase(id); }

// An adapter that already has a flow-out gets that one back unchanged, and `desc`, `flag` and
// `start` are then ignored.
Ptr<FlowOut> Demuxer::createFlowOut(StreamAdapter* adapter, ConnectDesc const& desc, bool flag, AttributeId start) {
    if (!adapter) throwRangeException("null ValidPtr");
    Ptr<FlowOut> f = adapter->flowOut();
    if (!f) {
        f = adapter->flowOutIs(adapter->nboAttrLogOut(), desc, flag, start);
        adapter->flowOutSet(f);
    }
    return f;
}

// True while a record for this id and attribute is being applied, and also between records while
// the id's flow-in is handling a transaction on that attribute.
bool Demuxer::applying(EntityId id, AttributeId aid) const {
    if (dispatching_ && applyingId_ == id && applyingAid_ == aid) return true;
    Ptr<FlowIn> f = flowIn(id);
    return f && f->handlingTransaction() && f->aid() == aid;
}

void Demuxer::dispatch() {
    // A handler may cause another call while a record is being applied. That call returns at once,
    // and the loop already running picks up the records that remain.
    if (!input_ || dispatching_) return;
    Ptr<Demuxer> keep(this);
    Ptr<In> in(input_);
    while (in->recordReady()) {
        MsgHeader h;
        try {
            h = in->nextRecord();
        } catch (AttrLogRecordException const& e) {
            // The framing is lost (the input has closed its connection): no
            // record can be read after it, and nothing escapes to the transport.
            ++failed_;
            lastError_ = e.message();
            break;
        }
        dispatching_ = true;
        applyingId_ = h.entityId;
        applyingAid_ = static_cast<AttributeId>(h.attrId);
        try {
            route(in);
        } catch (AttrLogRefusedException const& e) {
            ++failed_;
            lastError_ = e.message();
            in->refusalIs(e);
        } catch (std::bad_alloc const&) {
            // Out of memory while applying: what the stream sends next may
            // build on what could not be applied, so it stops here and the
            // source resyncs on its next connection.
            ++failed_;
            try {
                lastError_ = "out of memory";
                in->refusalIs(AttrLogRefusedException("record refused: out of memory while applying it"));
            } catch (std::bad_alloc const&) {
                // Even composing the refusal ran out of memory, so the connection is closed
                // without a reason text.
                if (Connection* c = in->connection()) c->close();
            }
        } catch (std::exception const& e) {
            ++failed_;
            lastError_ = e.what();
            if (failedReactor_) {
                try {
                    failedReactor_(h, e);
                } catch (...) {
                    // A reporter's own failure must not stop the stream.
                }
            }
        }
        dispatching_ = false;
        applyingId_ = 0;
        applyingAid_ = 0;
        // Reached after a failed or partly read record too, so that the next read starts at a
        // record boundary.
        in->recordEnd();
        if (!input_ || (in->connection() && in->connection()->isClosed())) break;
    }
}

void Demuxer::route(Ptr<In> const& in) {
    MsgHeader const& h = in->header();
    if (h.attrId == static_cast<std::int32_t>(creationAttrId) && h.entityId == creationEntityId) {
        create(in);
        return;
    }
    Ptr<StreamAdapter> r = reactor(h.entityId);
    // A record for an unknown id is no error: it is counted and skipped, and the stream goes on.
    if (!r) {
        ++unrouted_;
        return;
    }
    if (auto f = flowIns_.find(h.entityId); f != flowIns_.end() && f->second) {
        // Checked before the marker branch below, so markers count as well. With a limit of 3,
        // counts 0 to 2 pass and a record arriving at count 3 is refused.
        if (f->second->records() >= input_->limits().maxTransactionRecords)
            throwAttrLogRefusedException(format("record refused: the transaction of entity id %llu has had %zu, the limit",
                                                static_cast<unsigned long long>(h.entityId), f->second->records()));
        f->second->recordsInc();
    }
    if (h.attrId == static_cast<std::int32_t>(transactionAttrId)) {
        AttributeId aid = static_cast<AttributeId>(in->nextint());
        std::uint32_t type = in->nextU32();
        std::uint32_t n = in->nextU32();
        // The range is checked before the cast, since only 0, 1 and 2 name an enumerator.
        if (type > 2) throwAttrLogRecordException("unknown transaction type");
        r->handleAttrTransaction(aid, static_cast<StreamAdapter::AttrTransactionType>(type), n);
        return;
    }
    StreamAdapter::DeserializationOptions options{h.firstFlag, h.firstNumber, h.secondNumber, h.secondFlag};
    // A reactor whose stream is this input's pair applies the record itself;
    // one on another stream is asked through this input.
    Ptr<Out> const& out = r->nboAttrLogOut();
    bool own = out && input_->connection() && out->connection() == input_->connection();
    r->handleAttrDeserialization(static_cast<AttributeId>(h.attrId), options, in->length(), own ? nullptr : in);
}

void Demuxer::create(Ptr<In> const& in) {
    // The record ends in 10 bytes: two for the section mark and section, eight for the id. Without
    // this check the subtraction of 10 below would wrap on a shorter record.
    if (in->length() < 10) throwAttrLogRecordException("creation record too short");
    if (in->nextPayloadSection() != PayloadSection::typeIds) throwAttrLogRecordException("type ids expected");
    OrphanFactory const* factory = nullptr;
    // The names are read to the end even after a match, because the next section starts behind
    // them. The first name with a factory wins.
    while (!in->atPayloadSection()) {
        std::string_view const type = in->nextTypeName();
        if (!factory) factory = factoryFor(type);
    }
    if (!factory) {
        ++unrouted_;
        return;
    }
    if (in->nextPayloadSection() != PayloadSection::constructorArgs)
        throwAttrLogRecordException("constructor arguments expected");
    std::size_t argsAt = in->position();
    // The new entity's id is the last thing in the record.
    in->positionIs(in->length() - 10);
    if (in->nextPayloadSection() != PayloadSection::entityId) throwAttrLogRecordException("entity id expected");
    EntityId id = in->nextEntityId();
    // The id is checked before anything is built, so a refused one leaves no entity behind. In a
    // 40-byte record the section is read at offset 30 and the id at 32, then reading returns to
    // the arguments.
    receivedEntityIdCheck(id, nullptr);
    Ptr<Out> out = pairedOut();
    if (!out) throwAttrLogRecordException("creation record on an input with no paired output");
    in->positionIs(argsAt);
    OrphanFactory f = *factory;   // the factory may register others
    Ptr<Entity> e = f.newEntity ? f.newEntity(in, orphanBits_, 1, orphanOwner_) : nullptr;
    if (!e) throwRangeException("null ValidPtr");
    Ptr<StreamAdapter> sa = f.stateAdapterIs ? f.stateAdapterIs(e, orphanBits_, 1, out, orphanOwner_) : nullptr;
    if (!sa) throwRangeException("null ValidPtr");
    // The table's counted reference keeps the new entity alive once this function returns, and
    // entity() can find it while the adapter binds the id.
    orphans_[id] = e;
    sa->doEntityIdIs(id, Ptr<Demuxer>(this), true);
}

} // namespace NboAttrLog

NboAttrLog::DemuxerManager& globalNboAttrLogDemuxerManager() {
    static NboAttrLog::DemuxerManager* manager = new NboAttrLog::DemuxerManager;   // outlives every demuxer
    return *manager;
}

// Only looks up a demuxer that is already attached; unlike DemuxerIs() it does not make one, and
// gives null for a null input.
Ptr<NboAttrLog::Demuxer> demuxFor(Ptr<NboAttrLog::In> const& in) { return in ? in->demuxer() : nullptr; }

Ptr<NboAttrLog::Demuxer> demuxFor(Ptr<Connection::In> const& in) {
    return demuxFor(dynamicPtrCast<NboAttrLog::In>(in));
}

} // namespace Kiv
