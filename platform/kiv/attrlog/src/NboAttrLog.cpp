#include <Kiv/NboAttrLog.h>

#include <Kiv/NboAttrLogDemuxer.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace Kiv {
namespace NboAttrLog {

ByteConnection::SideFactory factory() {
    return {[] { return Ptr<Connection::In>(new In); }, [] { return Ptr<Connection::Out>(new Out); }};
}

// ---- Out ----

Out::~Out() = default;

void Out::nextHeaderIs(MsgHeader const& h) {
    std::uint8_t b[Connection::headerSize];
    auto put = [&b](std::size_t at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
    };
    put(0, h.entityId, 8);
    put(8, static_cast<std::uint32_t>(h.attrId), 4);
    b[12] = h.firstFlag ? 1 : 0;
    put(13, h.firstNumber, 4);
    put(17, h.secondNumber, 4);
    b[21] = h.secondFlag ? 1 : 0;
    recordHeaderIs(b);
    section_ = PayloadSection::typeIds;
}

void Out::currentPayloadSectionIs(PayloadSection section) {
    u8Is(sectionMark);
    u8Is(static_cast<std::uint8_t>(section));
    section_ = section;
}

EntityId Out::entityIdOf(Entity const& e) const {
    auto it = ids_.find(e.kivObjectId());
    return it == ids_.end() ? 0 : it->second.id;
}

bool Out::entityIdIsLocal(Entity const& e) const {
    auto it = ids_.find(e.kivObjectId());
    return it != ids_.end() && it->second.local;
}

EntityId Out::entityIdFor(Entity const& e, bool assign) {
    if (EntityId id = entityIdOf(e)) return id;
    if (!assign) return 0;
    // Odd, bit 1 the side, never 1 (the creation header's id).
    EntityId id = (nextSerial_++ << 2) | (EntityId{side_} << 1) | 1u;
    ids_[e.kivObjectId()] = {id, true};
    return id;
}

void Out::entityIdIs(Entity const& e, EntityId id, bool local) {
    if (isValid(id))
        ids_[e.kivObjectId()] = {id, local};
    else
        ids_.erase(e.kivObjectId());
}

void Out::entityIdDel(Entity const& e) { ids_.erase(e.kivObjectId()); }

Out& operator<<(Out& out, Connection::Out::TransactToken token) { out.tokenIs(token); return out; }
Out& operator<<(Out& out, bool v) { out.u8Is(v ? 1 : 0); return out; }
Out& operator<<(Out& out, int v) { out.u32Is(static_cast<std::uint32_t>(v)); return out; }
Out& operator<<(Out& out, unsigned int v) { out.u32Is(v); return out; }
Out& operator<<(Out& out, unsigned long long v) { out.u64Is(v); return out; }
Out& operator<<(Out& out, unsigned long v) { out.u64Is(v); return out; }
Out& operator<<(Out& out, double v) { out.u64Is(std::bit_cast<std::uint64_t>(v)); return out; }
Out& operator<<(Out& out, String8 const& v) {
    if (v.size() > maxStringSize) throwAttrLogRecordException("string too long for a record");
    out.u32Is(static_cast<std::uint32_t>(v.size()));
    out.bytesIs(v.charPtr(), v.size());
    return out;
}
Out& operator<<(Out& out, TypeId const& v) { return out << v.name(); }

// ---- In ----

In::~In() {
    if (Demuxer* d = std::exchange(demuxer_, nullptr)) {
        d->input_ = nullptr;
        d->deleteRef();
    }
}

MsgHeader const& In::nextRecord() {
    std::uint8_t b[Connection::headerSize];
    recordBegin(b);
    auto get = [&b](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + i];
        return v;
    };
    header_.entityId = get(0, 8);
    header_.attrId = static_cast<std::int32_t>(static_cast<std::uint32_t>(get(8, 4)));
    header_.firstFlag = b[12] != 0;
    header_.firstNumber = static_cast<std::uint32_t>(get(13, 4));
    header_.secondNumber = static_cast<std::uint32_t>(get(17, 4));
    header_.secondFlag = b[21] != 0;
    lastEntityIdAt_ = static_cast<std::size_t>(-1);
    return header_;
}

EntityId In::nextEntityId() {
    std::size_t at = position();
    EntityId id = nextU64();
    lastEntityIdAt_ = at;
    return id;
}

void In::lastEntityIdIs(EntityId id) {
    if (lastEntityIdAt_ == static_cast<std::size_t>(-1)) throwAttrLogRecordException("no entity id was read");
    std::uint8_t* p = currentBytes(lastEntityIdAt_, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(id >> (56 - 8 * i));
}

TypeId In::nextTypeId() { return TypeId(nextString()); }

bool In::atPayloadSection() const {
    if (!inRecord() || remaining() < 2) return false;
    return const_cast<In*>(this)->currentBytes(position(), 1)[0] == sectionMark;
}

PayloadSection In::nextPayloadSection() {
    std::size_t at = position();
    if (nextU8() != sectionMark) {
        positionIs(at);
        throwAttrLogRecordException("payload section expected");
    }
    return static_cast<PayloadSection>(nextU8());
}

Ptr<Entity> In::nextEntity() {
    EntityId id = nextEntityId();
    if (id == 0 || !demuxer_) return nullptr;
    return demuxer_->entity(id);
}

Ptr<Demuxer> In::demuxer() const { return Ptr<Demuxer>(demuxer_); }

void In::onRecordReady() {
    if (demuxer_) demuxer_->dispatch();
}

// ---- FlowOut, FlowIn ----

FlowOut::FlowOut(Ptr<Out> const& out, StreamAdapter* adapter, ConnectDesc const& desc, bool flag, AttributeId start)
    : out_(out), adapter_(adapter), desc_(desc), flag_(flag), start_(start), attrId_(start == noStart ? 0 : start) {}

FlowOut::~FlowOut() = default;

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
