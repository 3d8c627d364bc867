#include <Kiv/NboAttrLog.h>

#include <Kiv/NboAttrLogDemuxer.h>

#include <algorithm>
#include <cstddef>
#include <typeinfo>
#include <utility>

namespace Kiv {
namespace NboAttrLog {

ByteConnection::SideFactory factory() {
    return {[] { return Ptr<Connection::In>(new In); }, [] { return Ptr<Connection::Out>(new Out); }};
}

// ---- Out ----

Out::~Out() = default;

void Out::stringRefused() { throwAttrLogRecordException("string too long for a record"); }

EntityId Out::entityIdOf(Entity const& e) const {
    Binding const* b = ids_.find(e.kivObjectId());
    return b ? b->id : 0;
}

bool Out::entityIdIsLocal(Entity const& e) const {
    Binding const* b = ids_.find(e.kivObjectId());
    return b && b->local;
}

EntityId Out::entityIdFor(Entity const& e, bool assign) {
    ObjectId const object = e.kivObjectId();
    if (Binding const* b = ids_.find(object)) {
        if (b->id != 0) return b->id;
    }
    if (!assign) return 0;
    // Odd, bit 1 the side, never 1 (the creation header's id).
    EntityId id = (nextSerial_++ << 2) | (EntityId{side_} << 1) | 1u;
    ids_.assign(object, {id, true});
    return id;
}

void Out::entityIdIs(Entity const& e, EntityId id, bool local) {
    if (isValid(id))
        ids_.assign(e.kivObjectId(), {id, local});
    else
        ids_.erase(e.kivObjectId());
}

void Out::entityIdDel(Entity const& e) { ids_.erase(e.kivObjectId()); }

bool Out::entityIdDel(Entity const& e, EntityId id) {
    ObjectId const object = e.kivObjectId();
    Binding const* b = ids_.find(object);
    return b && b->id == id && ids_.erase(object);
}

// ---- In ----

In::~In() {
    if (Demuxer* d = std::exchange(demuxer_, nullptr)) {
        d->input_ = nullptr;
        d->deleteRef();
    }
}

MsgHeader const& In::nextRecordSlow() { return headerDecoded(recordBegunSlow()); }

void In::lastEntityIdIs(EntityId id) {
    if (!inRecord() || lastEntityIdRecord_ != recordsReceived()) throwAttrLogRecordException("no entity id was read");
    std::uint8_t* p = currentBytes(lastEntityIdAt_, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(id >> (56 - 8 * i));
}

void In::sectionExpected(std::size_t read) {
    positionIs(position() - read);
    throwAttrLogRecordException("payload section expected");
}

PayloadSection In::nextPayloadSectionSlow() {
    // Fewer than two bytes left: the mark is read (and refused) as it is,
    // then the section byte is read past the end.
    if (nextU8() != sectionMark) sectionExpected(1);
    return static_cast<PayloadSection>(nextU8());
}

Ptr<Entity> In::nextEntity() {
    EntityId id = nextEntityId();
    if (id == 0 || !demuxer_) return nullptr;
    return demuxer_->entity(id);
}

Ptr<Demuxer> In::demuxer() const { return Ptr<Demuxer>(demuxer_); }

void In::onRecordReady() {
    if (demuxer_) {
        demuxer_->dispatch();
    } else if (typeid(*this) == typeid(In)) {
        // Records wait for a reader; a derived input's own hook keeps its calls.
        arrivalReaderIs(false);
    }
}

// ---- FlowOut, FlowIn ----

namespace {
// The storage of flow-outs that went, by size, kept for the next ones made
// on this thread. The slots are plain thread-local data, usable until the
// thread ends; the guard frees what they hold as the thread's objects go,
// and from then on nothing more is kept.
struct SpareFlowOut {
    void* storage;
    std::size_t size;
};
thread_local SpareFlowOut spareFlowOuts[4];   // one per flow-out class in use, as a rule
thread_local bool spareFlowOutsClosed = false;
struct SpareFlowOutsGuard {
    ~SpareFlowOutsGuard() {
        spareFlowOutsClosed = true;
        for (SpareFlowOut& s : spareFlowOuts)
            if (void* p = std::exchange(s.storage, nullptr)) ::operator delete(p);
    }
};
thread_local SpareFlowOutsGuard spareFlowOutsGuard;
} // namespace

void* FlowOut::operator new(std::size_t size) {
    for (SpareFlowOut& s : spareFlowOuts)
        if (s.storage && s.size == size) return std::exchange(s.storage, nullptr);
    return ::operator new(size);
}

void FlowOut::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (!spareFlowOutsClosed) {
        for (SpareFlowOut& s : spareFlowOuts) {
            if (s.storage) continue;
            static_cast<void>(&spareFlowOutsGuard);   // made on first use, to free the slots
            s = {p, size};
            return;
        }
    }
    ::operator delete(p);
}


FlowOut::FlowOut(Ptr<Out> const& out, StreamAdapter* adapter, ConnectDesc const& desc, bool flag, AttributeId start)
    : out_(out), adapter_(adapter), desc_(desc), flag_(flag), start_(start), attrId_(start == noStart ? 0 : start) {}

FlowOut::~FlowOut() = default;

bool FlowOut::restartedAt(AttributeId start) {
    if (bookmark_ || !aborts_.empty() || dataBits_ != 0 || flag_ || !desc_.localPath.empty() ||
        !desc_.remotePath.empty() || hasDirtyAttributes())
        return false;
    if (!dirtyFromIs(start)) return false;
    start_ = start;
    attrId_ = start == noStart ? 0 : start;
    return true;
}

bool FlowOut::dirtyFromIs(AttributeId) { return typeid(*this) == typeid(FlowOut); }

void FlowOut::pendingAbortIs(AttributeId id) {
    if (std::find(aborts_.begin(), aborts_.end(), id) == aborts_.end()) aborts_.push_back(id);
}

void FlowOut::pendingAbortDel(AttributeId id) { std::erase(aborts_, id); }

FlowIn::~FlowIn() = default;

} // namespace NboAttrLog

EntityId Entity::entityId(Ptr<NboAttrLog::Out> const& out, bool assign, bool require, bool received) const {
    if (out) {
        EntityId id = out->entityIdOf(*this);
        if (NboAttrLog::isValid(id) && (received || out->entityIdIsLocal(*this))) return id;
        if (assign && !NboAttrLog::isValid(id)) return out->entityIdFor(*this, true);
    }
    if (require) throwEntityIdUnavailableException("entity id unavailable: " + fullName());
    return 0;
}

} // namespace Kiv
