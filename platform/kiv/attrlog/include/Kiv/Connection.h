// Kiv::Connection and Kiv::ByteConnection: a duplex byte stream of records.
//
// Framing. A record on the wire is, every number in network byte order:
//
//   header     22 bytes   entity id (u64), attribute id (i32), first flag (u8 0/1),
//                         first number (u32), second number (u32), second flag (u8 0/1)
//   length      4 bytes   payload length (u32): the bytes between the two tokens
//   token 1     1 byte    TransactToken::open
//   payload     length bytes
//   token 3     1 byte    TransactToken::close
//
// The length lets a reader skip a record it does not understand; a reader
// that finds any other byte where a token belongs has lost the framing and
// closes the connection (Connection::isClosed, closedReactorIs).
//
// Out side. A record is written in place at the end of the queue, but the
// transport sees it only at its closing token (pendingBytes counts whole
// records), so a record is never split by a full stream and a record
// abandoned half-way (an exception while writing it) sends nothing: the next
// header starts over. The value writers and readers are inline; only errors
// and growth are out of line. The queue is bounded softly:
// hasSufficientBuffer() is false once capacity() bytes are queued; a record
// written anyway is still queued whole (nothing is ever dropped), and the
// writer that checks the flag defers instead. When the transport drains the
// queue below capacity, every room reactor registered with roomReactorIs is
// called once (and forgotten).
//
// In side. Bytes are appended as they arrive (bytesArrived); a record is
// handed on only when all of it is there. Reading is bounded by the current
// record: reading past its payload raises Kiv::AttrLogRecordException and
// moves nothing. The read position is an offset from the payload start and
// can be put back (positionIs), so a reader can peek.
//
// Receiving limits (ReceiveLimits, per input). What the peer sends is outside
// input: the largest record, the longest string, the most entities the stream
// may bind and the most records one transaction may carry are bounded, and a
// record over a bound is refused before anything of it is applied
// (Kiv::AttrLogRefusedException). A refusal is counted on the input
// (refusedRecords, lastRefusal) and closes the connection: the stream cannot
// be trusted after it, and the source resyncs the replica when it connects
// again. A closed input buffers nothing more, so a refused peer costs no
// memory after its refusal.
//
// Ownership: a Connection holds both sides; each side keeps an uncounted
// back pointer that the connection clears when it goes, so a side held
// longer than its connection answers connection() with null.
//
// WARNING: one thread (the activity thread of the connection) uses a
// connection and both its sides; nothing here takes a lock.
//
//   auto [a, b] = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
//   a->out()->capacityIs(64);
//   ... write a record on a->out() ...
//   Kiv::ByteConnection::deliver(a, b);   // b->in() now holds the record
#pragma once

#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace Kiv {

// Network byte order (big-endian) loads and stores at unaligned addresses;
// each compiles to a move and, on little-endian hosts, a byte swap.
namespace NetworkOrder {

template <class T>
inline T swapped(T v) {
    if constexpr (std::endian::native == std::endian::big || sizeof(T) == 1) return v;
    else if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
    else if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(v));
    else return static_cast<T>(__builtin_bswap64(v));
}
template <class T>
inline void store(std::uint8_t* p, T v) {
    v = swapped(v);
    std::memcpy(p, &v, sizeof v);
}
template <class T>
inline T load(std::uint8_t const* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return swapped(v);
}
inline void storeU16(std::uint8_t* p, std::uint16_t v) { store(p, v); }
inline void storeU32(std::uint8_t* p, std::uint32_t v) { store(p, v); }
inline void storeU64(std::uint8_t* p, std::uint64_t v) { store(p, v); }
inline std::uint16_t loadU16(std::uint8_t const* p) { return load<std::uint16_t>(p); }
inline std::uint32_t loadU32(std::uint8_t const* p) { return load<std::uint32_t>(p); }
inline std::uint64_t loadU64(std::uint8_t const* p) { return load<std::uint64_t>(p); }

} // namespace NetworkOrder

// Copies n bytes to `to`: up to 32 inline, as a word move from each end
// (the two overlap), so that a short string costs no call and a writer's
// state stays in registers across it; longer ones by memcpy.
namespace Detail {
template <std::size_t W>
inline void endsCopied(std::uint8_t* to, std::uint8_t const* from, std::size_t n) {   // W <= n <= 2W
    std::uint8_t head[W], tail[W];
    std::memcpy(head, from, W);
    std::memcpy(tail, from + n - W, W);
    std::memcpy(to, head, W);
    std::memcpy(to + n - W, tail, W);
}
} // namespace Detail
inline void bytesCopied(std::uint8_t* to, void const* from, std::size_t n) {
    auto const* f = static_cast<std::uint8_t const*>(from);
    if (n > 32) {
        std::memcpy(to, f, n);
    } else if (n >= 16) {
        Detail::endsCopied<16>(to, f, n);
    } else if (n >= 8) {
        Detail::endsCopied<8>(to, f, n);
    } else if (n >= 4) {
        Detail::endsCopied<4>(to, f, n);
    } else if (n != 0) {
        std::uint8_t const a = f[0], b = f[n / 2], c = f[n - 1];
        to[0] = a;
        to[n / 2] = b;
        to[n - 1] = c;
    }
}

class Exception;

// The bounds an input holds its peer to; see the header comment. The record
// bound is on the payload (header, length and tokens come on top); it leaves
// room for a string of the longest length with the other arguments of a
// creation record.
struct ReceiveLimits {
    std::uint32_t maxRecordBytes = 17u << 20;
    std::uint32_t maxStringBytes = 16u << 20;   // the writers' own bound (NboAttrLog::maxStringSize)
    std::size_t maxEntities = std::size_t{1} << 20;             // ids bound at once, orphans and children
    std::size_t maxTransactionRecords = std::size_t{1} << 20;   // records for one entity between begin and commit
};

class KIV_EXPORT Connection : public PtrInterface {
public:
    class In;
    class Out;

    static constexpr std::size_t headerSize = 22;
    static constexpr std::size_t lengthSize = 4;
    // Header, length and both tokens: a record with an empty payload.
    static constexpr std::size_t recordOverhead = headerSize + lengthSize + 2;

    ~Connection() override;

    Ptr<In> in() const;
    Ptr<Out> out() const;
    // The sides uncounted, for lookups that only pass through them.
    In* inRaw() const { return in_.ptr(); }
    Out* outRaw() const { return out_.ptr(); }

    // A closed connection reads and sends nothing more. The reactor runs once,
    // on the activity thread, when the connection closes (by close(), by the
    // peer, or on a framing error); it is where a replica reconnects.
    bool isClosed() const { return closed_; }
    void closedReactorIs(std::function<void()> reactor) { closedReactor_ = std::move(reactor); }
    // Why a connection closed, for whoever counts closes; closeReason() says it in words.
    enum class CloseCause : std::uint8_t {
        local,        // close() by its owner
        peerClosed,   // the peer closed or went away
        notRecords,   // the peer sent bytes that are not records (lost framing)
        tooSlow,      // the output passed its limit: the peer reads too slowly
        stalled,      // the peer took nothing for the stall limit
        error,        // a socket error, or a record that could not be read
        refused,      // a record over a receiving limit, or binding an id the peer may not bind
    };
    // Closes and tells the transport to let go. `reason` says why, for the
    // reactor and for whoever reports the close ("closed by the peer",
    // "bytes that are not records", ...); the first reason given stays.
    void close(String8 const& reason = String8(), CloseCause cause = CloseCause::local);
    String8 const& closeReason() const { return closeReason_; }
    CloseCause closeCause() const { return closeCause_; }

    // Transport hooks: called when a record has been queued on out(), and
    // when the connection closes. Set by the transport that carries the bytes.
    void transmitReactorIs(std::function<void()> reactor);
    void shutdownReactorIs(std::function<void()> reactor) { shutdownReactor_ = std::move(reactor); }
    void transmitRequested() {
        if (!closed_ && transmitReactor_) transmitReactor_();
    }

protected:
    Connection() = default;
    // Takes the sides; both are made by the derived connection.
    void sidesIs(Ptr<In> in, Ptr<Out> out);

private:
    Ptr<In> in_;
    Ptr<Out> out_;
    bool closed_ = false;
    String8 closeReason_;
    CloseCause closeCause_ = CloseCause::local;
    std::function<void()> closedReactor_;
    std::function<void()> transmitReactor_;
    std::function<void()> shutdownReactor_;
};

class KIV_EXPORT Connection::Out : public PtrInterface {
public:
    enum class TransactToken : std::uint8_t { open = 1, close = 3 };
    static constexpr std::size_t defaultCapacity = 64 * 1024;

    ~Out() override;
    Connection* connection() const { return connection_; }

    // Queue bound in bytes; see the header comment.
    std::size_t capacity() const { return capacity_; }
    void capacityIs(std::size_t bytes);
    bool hasSufficientBuffer() const { return queuedBytes() < capacity_; }
    std::size_t queuedBytes() const { return static_cast<std::size_t>(committed_ - sent_); }

    // Called once when the queue drains below capacity after being full
    // (or at once, at the next drain, if registered while there is room).
    void roomReactorIs(std::function<void()> reactor);

    // Starts a record with its 22 header bytes; an unfinished record is dropped.
    void recordHeaderIs(std::uint8_t const (&header)[headerSize]);
    void tokenIs(TransactToken token) {
        if (token == TransactToken::open) {
            if (limit_ > end_ || end_ <= committed_) [[unlikely]] tokenRefused(token);   // not headed
            limit_ = storageEnd_;   // the token was written with the header
            return;
        }
        std::uint8_t* const p = end_;   // the byte kept for this token
        std::uint8_t* const record = committed_;
        if (limit_ <= p) [[unlikely]] tokenRefused(token);   // not open
        *p = static_cast<std::uint8_t>(token);
        NetworkOrder::storeU32(record + headerSize,
                               static_cast<std::uint32_t>(p - record - (headerSize + lengthSize + 1)));
        committed_ = p + 1;
        limit_ = record;   // closed: below the position, no room
        ++records_;
        if (transmitTo_) [[unlikely]] transmitTo_->transmitRequested();
    }
    bool inRecord() const { return limit_ > end_; }
    // Runs `write`, which writes whole records, so that they are queued
    // before the record being written (if any), which then goes on where it
    // was: for a record the peer must have first, found while another is
    // open. An interposed record that `write` leaves unfinished is dropped;
    // the record it interrupted is kept whatever `write` does.
    void interposedIs(std::function<void()> const& write);
    // Appends payload bytes to the open record. Outside a record (no header or
    // no opening token) raises AttrLogRecordException.
    void bytesIs(void const* data, std::size_t size) {
        if (size == 0 || size > maxPayloadWrite) [[unlikely]] {
            bytesSlow(data, size);
            return;
        }
        std::uint8_t* const p = payloadRoom(size);
        bytesCopied(p, data, size);
        payloadEndIs(p + size);
    }
    void u8Is(std::uint8_t v) {
        std::uint8_t* const p = payloadRoom(1);
        *p = v;
        payloadEndIs(p + 1);
    }
    void u16Is(std::uint16_t v) { stored(v); }
    void u32Is(std::uint32_t v) { stored(v); }
    void u64Is(std::uint64_t v) { stored(v); }

    // Transport side: the queued bytes not yet sent (whole records only),
    // and how many went out.
    std::pair<std::uint8_t const*, std::size_t> pendingBytes() const { return {sent_, queuedBytes()}; }
    void bytesSent(std::size_t n) {
        // The common case: nobody waits for room.
        if (n > queuedBytes() || roomWaiting_) [[unlikely]] {
            bytesSentSlow(n);
            return;
        }
        sent_ += n;
        if (sent_ - storage_.get() > rewindSpan) [[unlikely]] rewound();
    }
    // bytesSent without the room reactors: true (and the bytes counted
    // sent) when nobody waits for room; false, with nothing changed, when
    // bytesSent would run them. For a transport that writes inside
    // transmitRequested, where reactors must not run.
    bool bytesSentQuietly(std::size_t n) {
        if (n > queuedBytes() || roomWaiting_) return false;
        sent_ += n;
        if (sent_ - storage_.get() > rewindSpan) [[unlikely]] rewound();
        return true;
    }
    std::uint64_t recordsQueued() const { return records_; }
    // Bytes the transport has taken, in all.
    std::uint64_t bytesSentTotal() const { return sentBefore_ + static_cast<std::uint64_t>(sent_ - storage_.get()); }

protected:
    Out() = default;

    // The sent bytes stay where they are (a drain moves one pointer) until
    // the queue has walked this far into its buffer: then what is left
    // moves to the front, so that a steady stream stays in a few cache
    // lines however large a burst made the buffer.
    static constexpr std::ptrdiff_t rewindSpan = 4096;
    // The most a single payload write may ask for (a string's bytes are
    // bounded far below).
    static constexpr std::size_t maxPayloadWrite = std::size_t{1} << 40;
    // Room for `n` (0 < n <= maxPayloadWrite) payload bytes of the open
    // record, at the write position; the writer stores them, then moves the
    // position past them with payloadEndIs. Outside a record raises
    // AttrLogRecordException.
    //
    // Members are read before the byte stores and written after them: a
    // byte store may alias any member, so a member stored first would be
    // read back from memory by the next inline writer instead of staying in
    // a register.
    std::uint8_t* payloadRoom(std::size_t n) {
        std::uint8_t* const p = end_;
        // One test for both: outside an open record the limit is at or below
        // the position; inside, the last byte of the buffer is kept for the
        // closing token.
        if (limit_ - p <= static_cast<std::ptrdiff_t>(n)) [[unlikely]] return payloadRoomSlow(n);
        return p;
    }
    void payloadEndIs(std::uint8_t* end) { end_ = end; }
    // Starts a record: returns where its 22 header bytes go, with room for a
    // record of an empty payload; the writer stores them, then calls
    // headerWritten. An unfinished record is dropped. The length is patched
    // at the close; the opening token is written with the header and
    // counted when it is given.
    std::uint8_t* headerRoom() {
        std::uint8_t* const p = committed_;
        if (storageEnd_ - p < static_cast<std::ptrdiff_t>(recordOverhead) || limit_ > p) [[unlikely]]
            return headerRoomSlow();
        return p;
    }
    void headerWritten(std::uint8_t* record) {
        record[headerSize + lengthSize] = static_cast<std::uint8_t>(TransactToken::open);
        end_ = record + headerSize + lengthSize + 1;
    }

private:
    friend class Connection;
    void connectionIs(Connection* c) {
        connection_ = c;
        if (!c) transmitTo_ = nullptr;
    }
    template <class T>
    void stored(T v) {
        std::uint8_t* const p = payloadRoom(sizeof v);
        NetworkOrder::store(p, v);
        payloadEndIs(p + sizeof v);
    }
    [[noreturn]] void tokenRefused(TransactToken token) const;
    void bytesSlow(void const* data, std::size_t size);
    std::uint8_t* payloadRoomSlow(std::size_t n);
    std::uint8_t* headerRoomSlow();
    void roomMade(std::size_t n);
    void rewound();
    void bytesSentSlow(std::size_t n);

    // The hot members are pointers into one buffer. No two of them that a
    // path sets to one value sit side by side: the compiler would store such
    // a pair with one vector store, and reading either half back (the next
    // record does) waits for that store to reach the cache.
    //
    // [storage_, storageEnd_): [storage_, sent_) sent, [sent_, committed_)
    // whole records waiting for the transport, [committed_, end_) the record
    // being written (end_ <= committed_ when there is none). limit_ is
    // storageEnd_ while a record is open (its opening token given), else at
    // or below end_, so that a payload write outside a record finds no room.
    std::uint8_t* committed_ = nullptr;
    std::uint64_t records_ = 0;
    std::uint8_t* end_ = nullptr;
    std::uint8_t* storageEnd_ = nullptr;
    std::uint8_t* limit_ = nullptr;
    std::unique_ptr<std::uint8_t[]> storage_;
    std::uint8_t* sent_ = nullptr;
    Connection* transmitTo_ = nullptr;   // the connection while it is open and has a transmit reactor
    bool roomWaiting_ = false;           // !roomReactors_.empty()
    std::uint64_t sentBefore_ = 0;       // bytes sent before the last move to the front
    Connection* connection_ = nullptr;
    std::size_t capacity_ = defaultCapacity;
    std::vector<std::function<void()>> roomReactors_;
};

class KIV_EXPORT Connection::In : public PtrInterface {
public:
    ~In() override;
    Connection* connection() const { return connection_; }

    // Transport side: appends bytes, then hands on each complete record
    // (out of line only when there is one and no record is being read).
    void bytesArrived(void const* data, std::size_t size) {
        // A closed connection reads nothing more: a refused peer's bytes are not kept.
        if (connectionClosed_) [[unlikely]] return;
        // The consumed bytes stay until an arrival needs their room or they
        // pass rewindSpan (as an output's sent bytes).
        if (buffer_.room() < size || start_ > rewindSpan) [[unlikely]] bufferGrown(size);
        buffer_.append(data, size);
        if (dispatching_ || inRecord()) return;   // the running dispatch picks them up
        if (recordReady()) {
            if (arrivalReader_) recordsDispatched();
        } else if (connectionClosed_) {
            recordsDispatched();   // the framing check refused the peer: its bytes go too
        }
    }
    // True when at least one whole record is buffered and not yet begun.
    // Lost framing (no token 1 after a header) and a record over the limit
    // refuse the peer, which closes the connection.
    bool recordReady() const {
        if (inRecord()) return false;
        std::size_t const avail = buffer_.size() - start_;
        if (avail < headerSize + lengthSize + 1) return false;
        std::uint8_t const* p = buffer_.data() + start_;
        if (p[headerSize + lengthSize] != static_cast<std::uint8_t>(Out::TransactToken::open)) [[unlikely]] {
            framingLost();
            return false;
        }
        std::uint32_t const length = NetworkOrder::loadU32(p + headerSize);
        if (length > limits_.maxRecordBytes) [[unlikely]] {
            recordRefused(length);
            return false;
        }
        return avail >= recordOverhead + std::uint64_t{length};
    }
    std::size_t bufferedBytes() const { return buffer_.size() - start_; }
    // What has arrived in all: bytes, and records begun by a reader.
    std::uint64_t bytesReceived() const { return receivedBefore_ + buffer_.size(); }
    std::uint64_t recordsReceived() const { return recordsTotal_; }

    // Begins the next complete record: its raw header, position at offset 0
    // of the payload. Raises AttrLogRecordException when none is ready.
    void recordBegin(std::uint8_t (&header)[headerSize]);
    // Ends the current record, dropping what was not read.
    // The bytes stay in the buffer until an arrival drops them.
    void recordEnd() {
        if (!inRecord()) return;
        start_ = static_cast<std::size_t>(payloadEnd_ - buffer_.data()) + 1;
        read_ = payloadEnd_ = nullptr;
    }
    bool inRecord() const { return payloadEnd_ != nullptr; }
    std::uint32_t length() const { return inRecord() ? static_cast<std::uint32_t>(payloadEnd_ - payload()) : 0; }
    std::size_t position() const { return inRecord() ? static_cast<std::size_t>(read_ - payload()) : 0; }
    // Moves the read position (0 to length()); outside raises AttrLogRecordException.
    void positionIs(std::size_t offset);
    std::size_t remaining() const { return static_cast<std::size_t>(payloadEnd_ - read_); }
    void skip(std::size_t bytes) { take(bytes); }

    ReceiveLimits const& limits() const { return limits_; }
    void limitsIs(ReceiveLimits const& limits) { limits_ = limits; }
    // Refuses the peer: counts the refusal, keeps its text and closes the
    // connection with that text as the reason. Called where a limit is found
    // passed (the framing here, the demultiplexer for the entity and
    // transaction bounds); lost framing is refused too, as notRecords.
    void refusalIs(Exception const& refusal, Connection::CloseCause cause = Connection::CloseCause::refused) const;
    unsigned long long refusedRecords() const { return refused_; }
    String8 const& lastRefusal() const { return lastRefusal_; }

    // The paired-input flag: this input and the output of its connection
    // share one id space (a replica answers under the ids it was given).
    bool pairedInput() const { return paired_; }
    void pairedInputIs(bool paired) { paired_ = paired; }

protected:
    In() = default;
    // Called for each complete record; the default leaves it buffered.
    virtual void onRecordReady() {}
    // Whether onRecordReady is worth calling on arrival: cleared only by an
    // onRecordReady that knows it would do nothing (an attribute-log input
    // without a demultiplexer), set again when that changes. Framing is
    // checked on arrival either way.
    void arrivalReaderIs(bool reads) { arrivalReader_ = reads; }
    // The next `bytes` of the payload, read in place; past the record's end
    // raises AttrLogRecordException and moves nothing. The whole record was
    // checked present when it began, so a read checks its length only.
    std::uint8_t const* take(std::size_t bytes) {
        std::uint8_t const* const p = read_;
        // Outside a record there is no room: only a read of 0 bytes needs another test.
        if (bytes > static_cast<std::size_t>(payloadEnd_ - p) || (bytes == 0 && !payloadEnd_)) [[unlikely]]
            readPastEnd();
        read_ = p + bytes;
        return p;
    }
    std::uint8_t* currentBytes(std::size_t offset, std::size_t bytes);
    // recordBegin without the copy: the header bytes in place, valid until
    // the record ends or more bytes arrive.
    std::uint8_t const* recordBegun() {
        std::uint8_t const* const p = recordBegunQuickly();
        return p ? p : recordBegunSlow();
    }
    // recordBegun's common case, checking once what every read then relies
    // on (the whole record there, both tokens, the length within the
    // limit); null, with nothing changed, for anything else. A reader that
    // sends the rest to its own out-of-line path keeps what this learns in
    // registers.
    std::uint8_t const* recordBegunQuickly() {
        std::size_t const avail = buffer_.size() - start_;
        std::uint8_t const* const p = buffer_.data() + start_;
        if (inRecord() || avail < recordOverhead ||
            p[headerSize + lengthSize] != static_cast<std::uint8_t>(Out::TransactToken::open)) [[unlikely]]
            return nullptr;
        std::uint32_t const length = NetworkOrder::loadU32(p + headerSize);
        std::uint8_t const* const payload = p + headerSize + lengthSize + 1;
        if (length > limits_.maxRecordBytes || avail - recordOverhead < length ||
            payload[length] != static_cast<std::uint8_t>(Out::TransactToken::close)) [[unlikely]]
            return nullptr;
        read_ = payload;
        payloadEnd_ = payload + length;
        ++recordsTotal_;
        return p;
    }
    // recordBegun's other cases: a record begun past what recordBegunQuickly
    // takes, or the errors (no whole record, a missing token, a record over
    // the limit).
    std::uint8_t const* recordBegunSlow();
    // The current record's payload (in a record only).
    std::uint8_t const* payload() const { return buffer_.data() + start_ + headerSize + lengthSize + 1; }
    [[noreturn]] void readPastEnd() const;
    // A string count over the limit: puts the count back and raises.
    [[noreturn]] void stringRefused(std::uint32_t bytes);

private:
    friend class Connection;
    void connectionIs(Connection* c) {
        connection_ = c;
        connectionClosed_ = c && c->isClosed();
    }
    // The received bytes: a plain array that keeps its capacity, so that an
    // arrival is a capacity test and one copy.
    class Buffer {
    public:
        std::uint8_t* data() { return data_.get(); }
        std::uint8_t const* data() const { return data_.get(); }
        std::size_t size() const { return size_; }
        std::size_t room() const { return capacity_ - size_; }
        std::uint8_t& operator[](std::size_t i) { return data_[i]; }
        // Empty, and the memory given back.
        void released() {
            data_.reset();
            size_ = capacity_ = 0;
        }
        // Appends within room() (grow first).
        void append(void const* bytes, std::size_t n) {
            if (n != 0) std::memcpy(data_.get() + size_, bytes, n);
            size_ += n;
        }
        // Room for n more bytes, the first `drop` bytes dropped.
        void grow(std::size_t n, std::size_t drop);
        // Drops the first n bytes, moving the rest to the front.
        void frontDel(std::size_t n);

    private:
        std::unique_ptr<std::uint8_t[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };
    bool closedConnection() const { return connectionClosed_; }
    // The out-of-line halves: room for an arrival (the consumed bytes
    // dropped, or the buffer grown, moving the record being read with it),
    // the dispatch of arrived records, and the refusals of lost framing and
    // of a record over the limit.
    void bufferGrown(std::size_t n);
    static constexpr std::size_t rewindSpan = 4096;
    void recordsDispatched();
    void framingLost() const;
    void recordRefused(std::uint64_t length) const;

    Connection* connection_ = nullptr;
    Buffer buffer_;
    // In a record, the read position and the end of the payload, in the
    // buffer; both null outside one (no room). Not side by side: see
    // Connection::Out's members.
    std::uint8_t const* read_ = nullptr;
    std::size_t start_ = 0;          // first byte not yet consumed: the current record's while in one
    std::uint8_t const* payloadEnd_ = nullptr;
    std::uint64_t receivedBefore_ = 0;   // bytes received and dropped from the buffer
    bool connectionClosed_ = false;  // the connection's closed flag, kept here by Connection
    bool paired_ = false;
    bool dispatching_ = false;
    bool arrivalReader_ = true;
    std::uint64_t recordsTotal_ = 0;
    ReceiveLimits limits_;
    // Counted from the const framing readers too (recordReady).
    mutable unsigned long long refused_ = 0;
    mutable String8 lastRefusal_;
};


// A connection whose sides read and write typed values. The sides are made by
// a SideFactory, so that the attribute log's typed sides ride the same bytes.
class KIV_EXPORT ByteConnection : public Connection {
public:
    class In;
    class Out;
    struct SideFactory {
        std::function<Ptr<Connection::In>()> in;
        std::function<Ptr<Connection::Out>()> out;
    };

    static Ptr<ByteConnection> ByteConnectionIs(SideFactory const& sides);
    // Two connections joined in this process. Bytes move only when deliver()
    // is called, so a test sees a full stream and chooses when it drains.
    static std::pair<Ptr<ByteConnection>, Ptr<ByteConnection>> inProcessPairIs(SideFactory const& sides);
    // Moves up to `limit` queued bytes from a's output to b's input and
    // returns how many moved; the default moves all.
    static std::size_t deliver(Ptr<ByteConnection> const& from, Ptr<ByteConnection> const& to,
                               std::size_t limit = static_cast<std::size_t>(-1));

protected:
    ByteConnection() = default;
};

class KIV_EXPORT ByteConnection::Out : public Connection::Out {
public:
    Out() = default;
};

class KIV_EXPORT ByteConnection::In : public Connection::In {
public:
    In() = default;
    bool nextbool() { return *take(1) != 0; }
    std::uint8_t nextU8() { return *take(1); }
    std::uint16_t nextU16() { return NetworkOrder::loadU16(take(2)); }
    std::uint32_t nextU32() { return NetworkOrder::loadU32(take(4)); }
    std::uint64_t nextU64() { return NetworkOrder::loadU64(take(8)); }
    int nextint() { return static_cast<int>(nextU32()); }
    double nextdouble() { return std::bit_cast<double>(nextU64()); }
    // u32 byte count, then the bytes. A count past the record's end raises
    // AttrLogRecordException, one over limits().maxStringBytes
    // AttrLogRefusedException; either moves nothing.
    String8 nextString() { return String8(nextStringView()); }
    // The same, read in place: valid until the record ends or more bytes arrive.
    std::string_view nextStringView() {
        std::uint32_t const n = nextU32();
        if (n > remaining()) [[unlikely]] {
            positionIs(position() - 4);
            readPastEnd();
        }
        if (n > limits().maxStringBytes) [[unlikely]] stringRefused(n);
        return {reinterpret_cast<char const*>(take(n)), n};
    }
};

} // namespace Kiv
