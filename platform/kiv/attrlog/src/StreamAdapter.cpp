/*
 * Ties one entity to an attribute-log stream: it gives the entity an id, writes its attributes out
 * in steps and handles the incoming records the base class knows. Assigning an id also registers
 * the adapter with the demuxer of the input paired with its output, so that the peer's records
 * reach it. Pending output lives in flowOut_, whose attrId is the point to resume from; runFlowOut
 * advances it until handleAttrFlowOut returns 0 or the stream lacks room, and waitForRoom arranges
 * the next run. Changing streams goes through doRemountSelf, which unbinds while the old stream
 * and id are still set.
 */
#include <Kiv/StreamAdapter.h>

#include <Kiv/AttrLogFlow.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/Trace.h>

#include <typeinfo>

namespace Kiv {

// Starts from the full mask and clears bits 4, 6, 19 and 22, together 0x480050.
Kiv_BitSet notificationBitMask() {
    Kiv_BitSet m(Kiv_BitSet::mask);
    for (unsigned bit : {4u, 6u, 19u, 22u}) m.set(bit, false);
    return m;
}

StreamAdapter::SyncMode SyncModeInstance(std::uint32_t v) {
    // The check comes before the cast because v can come straight from a peer's record. The value
    // is unsigned, so one upper bound is enough, and resync itself is accepted.
    if (v > static_cast<std::uint32_t>(StreamAdapter::SyncMode::resync))
        throwRangeException("SyncMode value out of range");
    return static_cast<StreamAdapter::SyncMode>(v);
}

// ---- MsgChannel ----

namespace {
// Head of a per-thread chain linked through outer_. Anchors opened on one thread are not seen by
// another.
thread_local MsgChannel::DeserializingEidAnchor* innermostAnchor = nullptr;
} // namespace

MsgChannel::DeserializingEidAnchor::DeserializingEidAnchor(EntityId id, Entity const* parent)
    : id_(id), parent_(parent), outer_(innermostAnchor) {
    innermostAnchor = this;
}

// Restores the enclosing anchor, so anchors must end in the reverse order of their creation and on
// the same thread.
MsgChannel::DeserializingEidAnchor::~DeserializingEidAnchor() { innermostAnchor = outer_; }

// Searches from the innermost anchor outwards and takes the first with this parent. With anchors
// (7, A) outside (9, B), asking for A skips 9 and gives 7. The 0 for no match is what
// doAssignEntityId reads as "no id given".
EntityId MsgChannel::DeserializingEidAnchor::current(Entity const* parent) {
    for (DeserializingEidAnchor* a = innermostAnchor; a; a = a->outer_)
        if (a->parent_ == parent) return a->id_;
    return 0;
}

// ---- StreamAdapter ----

StreamAdapter::StreamAdapter(Kiv_BitSet bits, unsigned int n, Ptr<NboAttrLog::Out> const& out, PtrInterface* owner)
    : out_(out), n_(n), owner_(owner) {
    kiv_bitSetIs(bits);
}

StreamAdapter::~StreamAdapter() = default;

namespace {
// The input paired with `out`, uncounted: the connection holds it while the
// adapter holds the output. Asked several times per record and per adapter,
// so the usual input (exactly an NboAttrLog::In) is recognised by its type
// without a cast search.
NboAttrLog::In* pairedInOf(NboAttrLog::Out const* out) {
    Connection* c = out ? out->connection() : nullptr;
    Connection::In* in = c ? c->inRaw() : nullptr;
    if (!in) return nullptr;
    if (typeid(*in) == typeid(NboAttrLog::In)) return static_cast<NboAttrLog::In*>(in);
    return dynamic_cast<NboAttrLog::In*>(in);
}

NboAttrLog::Demuxer* demuxerOf(NboAttrLog::Out const* out) {
    NboAttrLog::In* in = pairedInOf(out);
    return in ? in->demuxerRaw() : nullptr;
}
} // namespace

Ptr<NboAttrLog::In> StreamAdapter::pairedIn() const { return Ptr<NboAttrLog::In>(pairedInOf(out_.ptr())); }

Ptr<NboAttrLog::Demuxer> StreamAdapter::streamDemuxer() const { return Ptr<NboAttrLog::Demuxer>(demuxerOf(out_.ptr())); }

Ptr<NboAttrLog::FlowOut> StreamAdapter::flowOutIs(Ptr<NboAttrLog::Out> const& out, ConnectDesc const& desc, bool flag,
                                                  AttributeId start) {
    return Ptr<NboAttrLog::FlowOut>(new NboAttrLog::FlowOut(out, this, desc, flag, start));
}

void StreamAdapter::flowOutSet(Ptr<NboAttrLog::FlowOut> const& f) {
    if (flowOut_ == f) return;
    // The member already holds the new flow when freeResyncState runs, so an override that looks
    // at flowOut_ does not find the one being retired.
    Ptr<NboAttrLog::FlowOut> old = std::move(flowOut_);
    flowOut_ = f;
    if (old) freeResyncState(old);
}

// An id announced by an enclosing anchor for the same parent wins over one allocated by the
// output, so both ends use the same id. Does nothing once an id is set, or while the stream or
// entity is absent.
void StreamAdapter::doAssignEntityId() {
    if (entityIdInitialized() || !out_ || !entity_) return;
    if (EntityId given = MsgChannel::DeserializingEidAnchor::current(entity_->parentRaw())) {
        doEntityIdIs(given, streamDemuxer(), true);
        return;
    }
    doEntityIdIs(out_->entityIdFor(*entity_, true), streamDemuxer(), false);
}

void StreamAdapter::doEntityIdIs(EntityId id, Ptr<NboAttrLog::Demuxer> const& demuxer, bool unified) {
    // unbind can make the demuxer drop its reference to this adapter; the local reference keeps it
    // alive to the end.
    Ptr<StreamAdapter> keep(this);
    // Must precede the assignment below, since unbind removes the registrations made under the old
    // id.
    if (entityIdInitialized() && id != entityId_) unbind();
    entityId_ = id;
    unified_ = unified && NboAttrLog::isValid(id);
    if (entity_ && out_) out_->entityIdIs(*entity_, id, !unified_);
    // The reactor for the id, so that the peer's records about it reach us.
    if (demuxer && NboAttrLog::isValid(id)) demuxer->reactorIs(id, keep);
}

void StreamAdapter::kivOnInit() {
    doAssignEntityId();
    if (out_ && !flowOut_) flowOutSet(flowOutIs(out_, {}, false, NboAttrLog::FlowOut::noStart));
}

void StreamAdapter::syncModeIs(SyncMode mode) { syncMode_ = mode; }

// Returns true when the caller may write the attribute now, false when there is no stream or the
// change has been left to the flow-out.
bool StreamAdapter::prepareImmediateTransmission(AttributeId id, bool full) {
    if (!out_) return false;
    if (!flowOut_) flowOutSet(flowOutIs(out_, {}, false, NboAttrLog::FlowOut::noStart));
    // Sending now would overtake changes deferred before this one.
    if (!full && !flowOut_->hasDirtyAttributes()) return true;
    // The resume point only moves back: with changes pending from 300, a change to 263 lowers it
    // to 263, while one to 310 leaves it, as the run will get there anyway.
    if (!flowOut_->hasDirtyAttributes() || id < flowOut_->attrId()) flowOut_->attrIdIs(id);
    waitForRoom();
    return false;
}

// An output without a connection is not treated as closed; buffer room then decides alone.
bool StreamAdapter::continueFlowOut() const {
    Connection* c = out_ ? out_->connection() : nullptr;
    return out_ && !(c && c->isClosed()) && out_->hasSufficientBuffer();
}

bool StreamAdapter::convertedToWritable(bool force) {
    if (!out_) return false;
    if (!out_->isWritable() && !force) return false;
    Kiv_BitSet b = kiv_bitSet();
    b.set(readOnlyBit, false);
    kiv_bitSetIs(b);
    return true;
}

void StreamAdapter::doThrowReadOnly(KivAttr const*) const {
    throw Exception("write to a read-only attribute-log stream: " +
                    (entity_ ? entity_->fullName() : String8("(no entity)")));
}

void StreamAdapter::sendTransactionMarker(AttributeId id, AttrTransactionType type, unsigned int n) {
    if (!out_) return;
    NboAttrLog::Out& out = *out_;
    // The header carries the reserved transaction id; the attribute the marker is about travels in
    // the body, ahead of the type and n.
    out.nextHeaderIs({entityId_, static_cast<std::int32_t>(NboAttrLog::transactionAttrId), false, 0, 0, false});
    out << Connection::Out::TransactToken::open << static_cast<int>(id) << static_cast<unsigned int>(type) << n
        << Connection::Out::TransactToken::close;
}

// Returns the next attribute to send, or 0 when finished. The base has none to send, so its run
// ends after one step.
AttributeId StreamAdapter::handleAttrFlowOut(AttributeId) { return 0; }

void StreamAdapter::freeResyncState(Ptr<NboAttrLog::FlowOut> const&) {}

void StreamAdapter::kivInstantiateSerialize() {
    if (entityIdInitialized() || !entity_ || !out_) return;
    doAssignEntityId();
    if (!entity_->parentRaw()) doSerializeOrphan();
}

void StreamAdapter::doSerializeOrphan() { doThis(); }

void StreamAdapter::doThis() {
    if (!out_) return;
    // Everything from attribute 0: a flow-out made now starts all dirty. The
    // clean one that only this adapter holds (kivOnInit's) starts over
    // instead, when its class can.
    Ptr<NboAttrLog::FlowOut> f = flowOut_;
    // The two references are flowOut_ and the local f; a higher count means someone else still
    // uses the flow, so it must not be restarted under them.
    if (!(f && f->references() == 2 && f->out() == out_ && f->adapter() == this && f->restartedAt(0))) {
        f = flowOutIs(out_, {}, false, 0);
        flowOutSet(f);
    }
    f->attrIdIs(0);
    runFlowOut();
}

bool StreamAdapter::runFlowOut() {
    Ptr<StreamAdapter> keep(this);
    // The bound of 65536 steps stops a handler that never returns 0 from looping forever.
    for (unsigned steps = 0; flowOut_ && steps < (1u << 16); ++steps) {
        Ptr<NboAttrLog::FlowOut> f = flowOut_;
        AttributeId next = handleAttrFlowOut(f->attrId());
        // The handler may have replaced or cleared flowOut_, which makes next stale. Only a
        // cleared flow counts as finished.
        if (flowOut_ != f) return !flowOut_;
        if (next == 0) {
            flowOutSet(nullptr);
            return true;
        }
        // Stored before the room check, so if next is 263 and the buffer is full, the later run
        // resumes at 263.
        f->attrIdIs(next);
        if ((f->kivDataBits() & NboAttrLog::FlowOut::dataBitIncomplete) || !continueFlowOut()) {
            waitForRoom();
            return false;
        }
    }
    return !flowOut_;
}

void StreamAdapter::waitForRoom() {
    if (waiting_ || !out_) return;
    waiting_ = true;
    // By id, not by reference: a waiting adapter is not kept alive by its stream.
    ObjectId self = kivObjectId();
    out_->roomReactorIs([self] {
        if (auto sa = dynamicPtrCast<StreamAdapter>(PtrInterface::kivObjectOfId(self))) {
            // Cleared before the run, so that runFlowOut can register again if the room runs out
            // once more.
            sa->waiting_ = false;
            if (sa->flowOut_) sa->runFlowOut();
        }
    });
}

void StreamAdapter::doFixChildFlags(StreamAdapter* child) {
    if (child && child->syncMode() != syncMode()) child->syncModeIs(syncMode());
}

void StreamAdapter::unbind() {
    // The id may meanwhile belong to another adapter's reactor, which must stay registered.
    if (NboAttrLog::Demuxer* d = entityIdInitialized() ? demuxerOf(out_.ptr()) : nullptr)
        if (d->reactorIsOf(entityId_, this)) d->reactorDel(entityId_);
    if (out_ && entity_) out_->entityIdDel(*entity_, entityId_);
}

void StreamAdapter::doRemountSelf(Ptr<NboAttrLog::Out> const& out) {
    Ptr<StreamAdapter> keep(this);
    // Needs the old out_ and entityId_, so it comes before they are reset. A null out leaves the
    // adapter detached with id 0.
    unbind();
    flowOutSet(nullptr);
    entityId_ = 0;
    unified_ = false;
    waiting_ = false;
    out_ = out;
    if (out_) doAssignEntityId();
}

bool StreamAdapter::handlingFlowInFor(AttributeId id) const {
    NboAttrLog::Demuxer const* d = demuxerOf(out_.ptr());
    return d && entityIdInitialized() && d->applying(entityId_, id);
}

bool StreamAdapter::readOnlyRemoteOk(AttributeId) const { return false; }

void StreamAdapter::handleAttrDeserialization(AttributeId id, DeserializationOptions options, unsigned int length,
                                              Ptr<NboAttrLog::In> const& input) {
    doBaseKivNboAttrLogSaMsg(id, options, length, input);
}

void StreamAdapter::doBaseKivNboAttrLogSaMsg(AttributeId id, DeserializationOptions, unsigned int,
                                             Ptr<NboAttrLog::In> const& input) {
    Ptr<NboAttrLog::In> in = input ? input : pairedIn();
    if (!in || !in->inRecord()) return;
    if (id == NboAttrLog::syncModeAttrId) {
        // An out-of-range value throws here, before the current mode is changed.
        syncModeIs(SyncModeInstance(in->nextU32()));
        return;
    }
    in->skip(in->remaining());   // a record of a framework attribute we do not keep
}

// Any marker other than begin ends the incoming flow, but only if that flow is for the same
// attribute; one for another attribute is left alone.
void StreamAdapter::handleAttrTransaction(AttributeId id, AttrTransactionType type, unsigned int) {
    if (type == AttrTransactionType::begin) return;
    Ptr<NboAttrLog::Demuxer> d = streamDemuxer();
    if (!d) return;
    if (Ptr<NboAttrLog::FlowIn> f = d->flowIn(entityId_); f && f->aid() == id) d->flowInDel(entityId_);
}

// ---- Entity::KivNboAttrLogSa ----

Entity::KivNboAttrLogSa::KivNboAttrLogSa(Kiv_BitSet bits, unsigned int n, Ptr<NboAttrLog::Out> const& out,
                                         PtrInterface* owner)
    : StreamAdapter(bits, n, out, owner) {}

Entity::KivNboAttrLogSa::~KivNboAttrLogSa() = default;

void Entity::KivNboAttrLogSa::onZeroReferences() {
    // Leaving the demuxer can drop the adapter's last holder: it must
    // outlive both steps.
    auto self = countedThis(this);
    doRemountSelf(nullptr);
    notifierEntityIs(nullptr);
}

unsigned& AttrLogFlow::retryGuardDepth() {
    // One counter per thread, returned by reference so that callers can change it.
    static thread_local unsigned depth = 0;
    return depth;
}

void AttrLogFlow::recordAbandoned(StreamAdapter const& sa, Exception const& why) {
    // Allocated once and never deleted, so it stays usable while other static objects are being
    // destroyed.
    static TraceHandle& trace = *new TraceHandle("KivAttrLog", true);   // errors show unless turned off
    // Counted before the trace check, so the total also grows when no message is written.
    if (Ptr<NboAttrLog::Out> const& out = sa.nboAttrLogOut()) out->abandonedRecordsInc();
    if (!trace.enabled(1) && !coverageStream_) return;
    Entity const* e = sa.kivNotifierEntity();
    String8 const text = "record of " + (e ? "'" + e->fullName() + "'" : String8("an entity")) + " abandoned after " +
                         String8(std::to_string(recordRetries)) + " attempts: " + String8(why.what());
    traceHelper("<unknown>", 1, trace.enabled(1), "Kiv", __LINE__, "Kiv::AttrLogFlow::recordAbandoned", text.str());
}

} // namespace Kiv
