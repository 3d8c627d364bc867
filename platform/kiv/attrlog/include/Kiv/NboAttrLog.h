// Kiv::NboAttrLog: the attribute log, records of entity state in network
// byte order, over a Kiv::ByteConnection (see Connection.h for the record
// framing: header, payload length, token 1, payload, token 3).
//
// Header (MsgHeader, 22 bytes): entity id u64, attribute id i32, first flag
// u8, first number u32, second number u32, second flag u8.
//
// Payload encodings (operator<< writes, In::next... reads):
//   bool                 1 byte, 0 or 1
//   int, unsigned int    4 bytes
//   unsigned long long   8 bytes
//   double               8 bytes, the IEEE 754 bits as a u64
//   Kiv::String8         u32 byte count, then the bytes (at most 16 MiB, so
//                        the first byte of a string is always 0)
//   Kiv::TypeId          the type's full name, as a string
//   Kiv::EntityId        8 bytes; 0 is the null reference
//   payload section s    2 bytes: sectionMark (0xFE), then s
//
// Framework records, recognised by their attribute id:
//   136 creation of an orphan entity: header entity id 1; section 1 the type
//       ids (most derived first), section 3 the constructor arguments,
//       section 4 the new entity's id; so a creation record always ends with
//       the 10 bytes FE 04 <id>, found from the end whatever section 3 holds.
//   137 transaction marker: attribute id i32, type u32 (0 begin, 1 abort,
//       2 commit), number u32; routed to handleAttrTransaction.
//   135 sync-mode change: mode u32 (the state adapter reads it).
//
// Entity ids are per stream and given by the sending side: odd (valid when
// the lowest bit is 1), 1 reserved for the creation header; bit 1 is the
// side (0 on the side that opened the connection, 1 on the side that
// accepted it), so the two directions of one connection never give out the
// same id. An Out remembers the id of each entity it named (entityIdOf).
//
//   out->nextHeaderIs({eid, 6, false, 1, 0, false});
//   *out << Kiv::Connection::Out::TransactToken::open << true
//        << Kiv::Connection::Out::TransactToken::close;
#pragma once

#include <Kiv/Connection.h>
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/IdTable.h>
#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kiv {

class StreamAdapter;
using ConnectionEntityId = EntityId;

// The tag of a value type's stream constructor, T(NboAttrLog::In*,
// StreamBogon): it tells that constructor apart from T's others, so a
// decoder can make a T from the stream without naming its fields.
struct StreamBogon {};

// A type named by its full name ("Hardware::Sb820::LedBlock").
class TypeId {
public:
    TypeId() = default;
    explicit TypeId(String8 fullName) : name_(std::move(fullName)) {}
    String8 const& name() const { return name_; }
    friend bool operator==(TypeId const&, TypeId const&) = default;
private:
    String8 name_;
};

// Two entity paths: the entities at each end of a flow. Empty means "this
// adapter's entity".
struct ConnectDesc {
    String8 localPath;
    String8 remotePath;
};

namespace NboAttrLog {

inline constexpr AttributeId syncModeAttrId = 135;
inline constexpr AttributeId creationAttrId = 136;
inline constexpr AttributeId transactionAttrId = 137;
inline constexpr EntityId creationEntityId = 1;
inline constexpr std::uint8_t sectionMark = 0xFE;
inline constexpr std::size_t maxStringSize = 16u << 20;

inline constexpr bool isValid(EntityId id) { return (id & 1u) != 0; }

struct MsgHeader {
    EntityId entityId = 0;
    std::int32_t attrId = 0;
    bool firstFlag = false;
    std::uint32_t firstNumber = 0;
    std::uint32_t secondNumber = 0;
    bool secondFlag = false;
    friend bool operator==(MsgHeader const&, MsgHeader const&) = default;
};

enum class PayloadSection : std::uint8_t { typeIds = 1, constructorArgs = 3, entityId = 4 };

class Demuxer;
class Out;
class In;

// The sides the attribute log needs on a ByteConnection.
KIV_EXPORT ByteConnection::SideFactory factory();

class KIV_EXPORT Out : public ByteConnection::Out {
public:
    Out() = default;
    ~Out() override;

    void nextHeaderIs(MsgHeader const& h) {
        std::uint8_t* p = headerRoom();
        // The 22 bytes in three 8-byte stores (the last one's two spare
        // bytes are the length's, patched at the close): stores, not
        // instructions, bound a short record.
        std::uint64_t const first = h.firstNumber;
        NetworkOrder::storeU64(p, h.entityId);
        NetworkOrder::storeU64(p + 8, std::uint64_t{static_cast<std::uint32_t>(h.attrId)} << 32 |
                                          std::uint64_t{h.firstFlag ? 1u : 0u} << 24 | first >> 8);
        NetworkOrder::storeU64(p + 16, (first & 0xFF) << 56 | std::uint64_t{h.secondNumber} << 24 |
                                           std::uint64_t{h.secondFlag ? 1u : 0u} << 16);
        headerWritten(p);
        // Scalar records never change it: a test instead of a store a record.
        if (section_ != PayloadSection::typeIds) [[unlikely]] section_ = PayloadSection::typeIds;
    }
    // Writes the section mark; creation records only.
    void currentPayloadSectionIs(PayloadSection section) {
        std::uint8_t* p = payloadRoom(2);
        p[0] = sectionMark;
        p[1] = static_cast<std::uint8_t>(section);
        payloadEndIs(p + 2);
        section_ = section;
    }
    // A string's count and bytes (see the header comment).
    void stringIs(std::string_view v) {
        if (v.size() > maxStringSize) [[unlikely]] stringRefused();
        std::uint8_t* p = payloadRoom(4 + v.size());
        NetworkOrder::storeU32(p, static_cast<std::uint32_t>(v.size()));
        bytesCopied(p + 4, v.data(), v.size());
        payloadEndIs(p + 4 + v.size());
    }
    PayloadSection currentPayloadSection() const { return section_; }

    // The side bit of the ids this stream gives out (see the header comment).
    void sideIs(unsigned side) { side_ = side & 1u; }
    unsigned side() const { return side_; }
    // True when `id` carries this stream's side bit: an id this side gives
    // out, which the peer must never bind.
    bool isOwnSide(EntityId id) const { return ((id >> 1) & 1u) == side_; }
    // The id this stream knows the entity by, or 0. With `assign`, an entity
    // without one gets the next free id. `local` ids were given by this
    // stream; others were received from the peer and bound here.
    EntityId entityIdOf(Entity const& e) const;
    bool entityIdIsLocal(Entity const& e) const;
    EntityId entityIdFor(Entity const& e, bool assign);
    void entityIdIs(Entity const& e, EntityId id, bool local);
    void entityIdDel(Entity const& e);
    // Forgets the entity's id only when it is `id`; true when it was.
    bool entityIdDel(Entity const& e, EntityId id);

    // Read-only streams refuse writes until made writable (StreamAdapter::convertedToWritable).
    bool isWritable() const { return writable_; }
    void isWritableIs(bool w) { writable_ = w; }

    // Interposes whole records before the one being written (see
    // Connection::Out::interposedIs); the payload section is kept.
    void interposedRecordIs(std::function<void()> const& write) {
        PayloadSection const section = section_;
        interposedIs(write);
        section_ = section;
    }
    // Told of an entity that a record is about to refer to while this
    // stream has no id for it (Kiv::AttrLogFlow::referenceId): the owner of
    // the stream may send the entity's own creation record first
    // (interposedRecordIs), so that the reference resolves on the peer.
    using ReferentReactor = std::function<void(Entity const&)>;
    void referentReactorIs(ReferentReactor reactor) { referentReactor_ = std::move(reactor); }
    ReferentReactor const& referentReactor() const { return referentReactor_; }

    // Records a writer gave up on (AttrLogFlow::writtenWithRetry): what they
    // held never reached the peer.
    std::uint64_t abandonedRecords() const { return abandoned_; }
    void abandonedRecordsInc() { ++abandoned_; }

private:
    [[noreturn]] static void stringRefused();
    struct Binding { EntityId id; bool local; };
    PayloadSection section_ = PayloadSection::typeIds;
    unsigned side_ = 0;
    std::uint64_t nextSerial_ = 1;
    bool writable_ = true;
    std::uint64_t abandoned_ = 0;
    ReferentReactor referentReactor_;
    IdTable<ObjectId, Binding> ids_;   // flat: a binding costs no allocation
};

class KIV_EXPORT In : public ByteConnection::In {
public:
    In() = default;
    ~In() override;

    MsgHeader const& header() const { return header_; }
    // Begins the next complete record and decodes its header.
    MsgHeader const& nextRecord() {
        std::uint8_t const* const b = recordBegunQuickly();
        if (!b) [[unlikely]] return nextRecordSlow();
        return headerDecoded(b);
    }

    EntityId nextEntityId() {
        std::size_t const at = position();
        EntityId const id = nextU64();
        lastEntityIdAt_ = at;
        lastEntityIdRecord_ = recordsReceived();
        return id;
    }
    // Replaces the 8 bytes that the last nextEntityId() read.
    void lastEntityIdIs(EntityId id);
    TypeId nextTypeId() { return TypeId(String8(nextTypeName())); }
    // The next type id's full name, read in place (no copy): valid until the
    // record ends or more bytes arrive. For readers that only compare it.
    std::string_view nextTypeName() { return nextStringView(); }
    // Reads a section mark; a byte other than the mark raises AttrLogRecordException.
    PayloadSection nextPayloadSection() {
        if (remaining() < 2) [[unlikely]] return nextPayloadSectionSlow();
        std::uint8_t const* const p = take(2);   // the mark and the section, one read
        if (p[0] != sectionMark) [[unlikely]] sectionExpected(2);
        return static_cast<PayloadSection>(p[1]);
    }
    bool atPayloadSection() const {
        if (!inRecord() || remaining() < 2) return false;
        return const_cast<In*>(this)->take(0)[0] == sectionMark;
    }

    // An entity reference: an id of this stream resolved through the
    // demultiplexer's tables; null for 0 or an id with no entity.
    Ptr<Entity> nextEntity();
    // The same, of type T (or derived): an entity of another type raises
    // AttrLogEntityException "Entity is the wrong type", exception id 42.
    static constexpr ExceptionId wrongEntityTypeId = 42;
    template <class T>
    Ptr<T> nextEntity() {
        Ptr<Entity> e = nextEntity();
        if (!e) return nullptr;
        Ptr<T> t = dynamicPtrCast<T>(e);
        if (!t) throwAttrLogEntityException("Entity is the wrong type", wrongEntityTypeId);
        return t;
    }

    Ptr<Demuxer> demuxer() const;
    Demuxer* demuxerRaw() const { return demuxer_; }

protected:
    void onRecordReady() override;

private:
    friend class Demuxer;
    MsgHeader const& headerDecoded(std::uint8_t const* b) {
        header_.entityId = NetworkOrder::loadU64(b);
        header_.attrId = static_cast<std::int32_t>(NetworkOrder::loadU32(b + 8));
        header_.firstFlag = b[12] != 0;
        // The two numbers, side by side in both, in one load and one store.
        static_assert(offsetof(MsgHeader, secondNumber) == offsetof(MsgHeader, firstNumber) + 4);
        std::uint64_t numbers = NetworkOrder::loadU64(b + 13);
        if constexpr (std::endian::native == std::endian::little) numbers = std::rotr(numbers, 32);
        std::memcpy(reinterpret_cast<unsigned char*>(&header_) + offsetof(MsgHeader, firstNumber), &numbers, 8);
        header_.secondFlag = b[21] != 0;
        return header_;
    }
    MsgHeader const& nextRecordSlow();
    // Puts back the `read` bytes taken for a section mark, and raises.
    [[noreturn]] void sectionExpected(std::size_t read);
    PayloadSection nextPayloadSectionSlow();
    MsgHeader header_;
    // Where the last nextEntityId() read, and in which record (its number
    // among the records begun, so that a new record needs no reset).
    std::size_t lastEntityIdAt_ = 0;
    std::uint64_t lastEntityIdRecord_ = 0;
    Demuxer* demuxer_ = nullptr;   // uncounted: the demuxer holds its input
};

inline Out& operator<<(Out& out, Connection::Out::TransactToken token) { out.tokenIs(token); return out; }
inline Out& operator<<(Out& out, bool v) { out.u8Is(v ? 1 : 0); return out; }
inline Out& operator<<(Out& out, int v) { out.u32Is(static_cast<std::uint32_t>(v)); return out; }
inline Out& operator<<(Out& out, unsigned int v) { out.u32Is(v); return out; }
inline Out& operator<<(Out& out, unsigned long long v) { out.u64Is(v); return out; }
inline Out& operator<<(Out& out, double v) { out.u64Is(std::bit_cast<std::uint64_t>(v)); return out; }
inline Out& operator<<(Out& out, String8 const& v) { out.stringIs(v.view()); return out; }
inline Out& operator<<(Out& out, TypeId const& v) { out.stringIs(v.name().view()); return out; }
// Kiv::EntityId (unsigned long here): 8 bytes, as unsigned long long.
inline Out& operator<<(Out& out, unsigned long v) { out.u64Is(v); return out; }

// The resume state of a state adapter's outgoing flow: which attribute is
// next, the data bits (dataBitIncomplete: the last attribute was left
// incomplete), a bookmark cell inside a collection (owned by the flow-out's
// user, which frees it: StreamAdapter::freeResyncState), and the attribute
// ids whose transactions must be aborted before the flow goes on.
class KIV_EXPORT FlowOut : public PtrInterface {
public:
    static constexpr unsigned char dataBitIncomplete = 16;
    static constexpr AttributeId noStart = 2147483647;

    FlowOut(Ptr<Out> const& out, StreamAdapter* adapter, ConnectDesc const& desc, bool flag,
            AttributeId start);
    ~FlowOut() override;

    // A flow-out lives for one flow (a creation's full flow, a deferred
    // change): the storage of the last few that went is kept on their thread
    // and given to the next of the same size, so a flow that completes at
    // once costs no allocation.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    Ptr<Out> const& out() const { return out_; }
    StreamAdapter* adapter() const { return adapter_; }
    ConnectDesc const& connectDesc() const { return desc_; }
    bool flag() const { return flag_; }
    AttributeId startAttrId() const { return start_; }

    AttributeId attrId() const { return attrId_; }
    void attrIdIs(AttributeId id) { attrId_ = id; }
    unsigned char kivDataBits() const { return dataBits_; }
    void kivDataBitsIs(unsigned char bits) { dataBits_ = bits; }
    void* bookmark() const { return bookmark_; }
    void bookmarkIs(void* cell) { bookmark_ = cell; }

    void pendingAbortIs(AttributeId id);
    void pendingAbortDel(AttributeId id);
    // A copy: the caller may delete while it walks.
    std::vector<AttributeId> pendingAbortIterator() const { return aborts_; }

    // Base: pending aborts. A type's FlowOut adds its dirty bits.
    virtual bool hasDirtyAttributes() const { return !aborts_.empty(); }

    // Makes this flow-out what a new one of its class for the same stream
    // and adapter, starting at `start`, would be, so that an adapter can
    // start a full flow without making one: only when nothing is pending
    // (no bookmark, abort, dirty attribute or incomplete mark) and it was
    // made with an empty description and a clear flag. True when done;
    // false leaves it as it was.
    bool restartedAt(AttributeId start);

protected:
    // Marks every own attribute with an id of at least `start` dirty, as the
    // class's constructor does, and answers true; a class that does not
    // answers false (the default, but for this class itself, which has none).
    virtual bool dirtyFromIs(AttributeId start);

private:
    Ptr<Out> out_;
    StreamAdapter* adapter_;
    ConnectDesc desc_;
    bool flag_;
    AttributeId start_;
    AttributeId attrId_ = 0;
    unsigned char dataBits_ = 0;
    void* bookmark_ = nullptr;
    std::vector<AttributeId> aborts_;
};

// The incoming-side state of one entity id while a transaction is applied:
// the attribute the transaction is for, and whether its commit is running.
class KIV_EXPORT FlowIn : public PtrInterface {
public:
    explicit FlowIn(EntityId id) : id_(id) {}
    ~FlowIn() override;
    EntityId entityId() const { return id_; }
    AttributeId aid() const { return aid_; }
    void aidIs(AttributeId id) { aid_ = id; }
    bool handlingTransaction() const { return handling_; }
    void handlingTransactionIs(bool h) { handling_ = h; }
    // Records routed to the entity since the transaction began (the
    // demultiplexer bounds them: ReceiveLimits::maxTransactionRecords).
    std::size_t records() const { return records_; }
    void recordsInc() { ++records_; }
private:
    EntityId id_;
    AttributeId aid_ = 0;
    bool handling_ = false;
    std::size_t records_ = 0;
};

} // namespace NboAttrLog
} // namespace Kiv
