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
    void transmitReactorIs(std::function<void()> reactor) { transmitReactor_ = std::move(reactor); }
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
    bool hasSufficientBuffer() const { return committed_ - sent_ < capacity_; }
    std::size_t queuedBytes() const { return committed_ - sent_; }

    // Called once when the queue drains below capacity after being full
    // (or at once, at the next drain, if registered while there is room).
    void roomReactorIs(std::function<void()> reactor);

    // Starts a record with its 22 header bytes; an unfinished record is dropped.
    void recordHeaderIs(std::uint8_t const (&header)[headerSize]);
    void tokenIs(TransactToken token) {
        if (token == TransactToken::open) {
            if (state_ != State::headed) [[unlikely]] tokenRefused(token);
            ++end_;   // the token was written with the header
            state_ = State::open;
            writeLimit_ = queue_.size();
            return;
        }
        if (state_ != State::open) [[unlikely]] tokenRefused(token);
        *payloadRoom(1) = static_cast<std::uint8_t>(token);
        std::size_t const end = end_;   // a local: the byte stores below may alias the members
        NetworkOrder::storeU32(queue_.data() + committed_ + headerSize,
                               static_cast<std::uint32_t>(end - committed_ - Connection::recordOverhead));
        committed_ = end;
        state_ = State::idle;
        writeLimit_ = 0;
        ++records_;
        if (connection_) connection_->transmitRequested();
    }
    bool inRecord() const { return state_ == State::open; }
    // Runs `write`, which writes whole records, so that they are queued
    // before the record being written (if any), which then goes on where it
    // was: for a record the peer must have first, found while another is
    // open. An interposed record that `write` leaves unfinished is dropped;
    // the record it interrupted is kept whatever `write` does.
    void interposedIs(std::function<void()> const& write);
    // Appends payload bytes to the open record. Outside a record (no header or
    // no opening token) raises AttrLogRecordException.
    void bytesIs(void const* data, std::size_t size) {
        if (size == 0) [[unlikely]] {
            payloadRoomSlow(0);   // still refused outside a record
            return;
        }
        std::memcpy(payloadRoom(size), data, size);
    }
    void u8Is(std::uint8_t v) { *payloadRoom(1) = v; }
    void u16Is(std::uint16_t v) { NetworkOrder::storeU16(payloadRoom(2), v); }
    void u32Is(std::uint32_t v) { NetworkOrder::storeU32(payloadRoom(4), v); }
    void u64Is(std::uint64_t v) { NetworkOrder::storeU64(payloadRoom(8), v); }

    // Transport side: the queued bytes not yet sent (whole records only),
    // and how many went out.
    std::pair<std::uint8_t const*, std::size_t> pendingBytes() const {
        return {queue_.data() + sent_, committed_ - sent_};
    }
    void bytesSent(std::size_t n) {
        sentTotal_ += n;
        // The common drain: everything went, no record half-written, nobody waiting.
        if (n >= committed_ - sent_ && end_ == committed_ && roomReactors_.empty()) {
            sent_ = committed_ = end_ = 0;
            return;
        }
        bytesSentSlow(n);
    }
    // The common drain only: true (and the bytes counted sent) when all of
    // them went, no record is half-written and nobody waits for room; false,
    // with nothing changed, when bytesSent would run room reactors. For a
    // transport that writes inside transmitRequested, where reactors must
    // not run.
    bool bytesSentQuietly(std::size_t n) {
        if (n < committed_ - sent_ || end_ != committed_ || !roomReactors_.empty()) return false;
        sentTotal_ += n;
        sent_ = committed_ = end_ = 0;
        return true;
    }
    std::uint64_t recordsQueued() const { return records_; }
    // Bytes the transport has taken, in all.
    std::uint64_t bytesSentTotal() const { return sentTotal_; }

protected:
    Out() = default;

    // `n` (> 0) payload bytes of the open record, to be written in place.
    // Outside a record raises AttrLogRecordException.
    std::uint8_t* payloadRoom(std::size_t n) {
        // One test for both: outside a record the limit is 0, below end_ or
        // (with nothing queued) not above 0.
        if (static_cast<std::ptrdiff_t>(writeLimit_ - end_) < static_cast<std::ptrdiff_t>(n)) [[unlikely]]
            return payloadRoomSlow(n);
        std::uint8_t* p = queue_.data() + end_;
        end_ += n;
        return p;
    }
    // Starts a record: drops an unfinished one, and returns the 22 header
    // bytes to fill in place. The length is patched at the close; the
    // opening token is written now and counted when it is given.
    std::uint8_t* headerRoom() {
        end_ = committed_;
        state_ = State::headed;
        writeLimit_ = 0;
        if (queue_.size() - end_ < headerSize + lengthSize + 1) [[unlikely]] grow(headerSize + lengthSize + 1);
        std::uint8_t* p = queue_.data() + end_;
        p[headerSize + lengthSize] = static_cast<std::uint8_t>(TransactToken::open);
        end_ += headerSize + lengthSize;
        return p;
    }

private:
    friend class Connection;
    void connectionIs(Connection* c) { connection_ = c; }
    [[noreturn]] void tokenRefused(TransactToken token) const;
    std::uint8_t* payloadRoomSlow(std::size_t n);
    void grow(std::size_t n);
    void bytesSentSlow(std::size_t n);

    Connection* connection_ = nullptr;
    std::size_t capacity_ = defaultCapacity;
    // One buffer: [sent_, committed_) whole records waiting for the transport,
    // [committed_, end_) the record being written, its size the room.
    std::vector<std::uint8_t> queue_;
    std::size_t sent_ = 0;
    std::size_t committed_ = 0;
    std::size_t end_ = 0;
    enum class State : std::uint8_t { idle, headed, open };   // open: the opening token given
    State state_ = State::idle;
    std::size_t writeLimit_ = 0;         // queue_.size() while open, else 0
    std::uint64_t records_ = 0;
    std::uint64_t sentTotal_ = 0;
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
        if (closedConnection()) [[unlikely]] return;
        receivedTotal_ += size;
        buffer_.append(data, size);
        if (dispatching_ || inRecord_) return;   // the running dispatch picks them up
        bool const ready = recordReady();
        // The framing check may have refused the peer: its bytes go too.
        if ((ready && arrivalReader_) || closedConnection()) recordsDispatched();
    }
    // True when at least one whole record is buffered and not yet begun.
    // Lost framing (no token 1 after a header) and a record over the limit
    // refuse the peer, which closes the connection.
    bool recordReady() const {
        if (inRecord_) return false;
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
    std::uint64_t bytesReceived() const { return receivedTotal_; }
    std::uint64_t recordsReceived() const { return recordsTotal_; }

    // Begins the next complete record: its raw header, position at offset 0
    // of the payload. Raises AttrLogRecordException when none is ready.
    void recordBegin(std::uint8_t (&header)[headerSize]);
    // Ends the current record, dropping what was not read.
    void recordEnd() {
        if (!inRecord_) return;
        start_ = payload_ + length_ + 1;
        inRecord_ = false;
        length_ = 0;
        pos_ = 0;
        if (!dispatching_) compact();
    }
    bool inRecord() const { return inRecord_; }
    std::uint32_t length() const { return length_; }
    std::size_t position() const { return pos_; }
    // Moves the read position (0 to length()); outside raises AttrLogRecordException.
    void positionIs(std::size_t offset);
    std::size_t remaining() const { return length_ - pos_; }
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
    // raises AttrLogRecordException and moves nothing.
    std::uint8_t const* take(std::size_t bytes) {
        if (bytes > length_ - pos_ || !inRecord_) [[unlikely]] readPastEnd();
        std::uint8_t const* p = buffer_.data() + payload_ + pos_;
        pos_ += bytes;
        return p;
    }
    std::uint8_t* currentBytes(std::size_t offset, std::size_t bytes);
    // recordBegin without the copy: the header bytes in place, valid until
    // the record ends or more bytes arrive.
    std::uint8_t const* recordBegun() {
        std::size_t const avail = buffer_.size() - start_;
        std::uint8_t const* p = buffer_.data() + start_;
        if (inRecord_ || avail < recordOverhead ||
            p[headerSize + lengthSize] != static_cast<std::uint8_t>(Out::TransactToken::open)) [[unlikely]]
            return recordBegunSlow();
        std::uint32_t const length = NetworkOrder::loadU32(p + headerSize);
        if (length > limits_.maxRecordBytes || avail - recordOverhead < length ||
            p[headerSize + lengthSize + 1 + length] != static_cast<std::uint8_t>(Out::TransactToken::close))
            [[unlikely]]
            return recordBegunSlow();
        length_ = length;
        payload_ = start_ + headerSize + lengthSize + 1;
        pos_ = 0;
        inRecord_ = true;
        ++recordsTotal_;
        return p;
    }
    [[noreturn]] void readPastEnd() const;
    // A string count over the limit: puts the count back and raises.
    [[noreturn]] void stringRefused(std::uint32_t bytes);

private:
    friend class Connection;
    void connectionIs(Connection* c) { connection_ = c; }
    void compact() {
        if (inRecord_ || start_ == 0) return;
        if (start_ == buffer_.size()) {
            buffer_.clear();
            start_ = 0;
        } else if (start_ > 4096 && start_ * 2 > buffer_.size()) {
            compactSlow();
        }
    }
    void compactSlow();
    // The received bytes: a plain array that keeps its capacity, so that an
    // arrival is a capacity test and one copy.
    class Buffer {
    public:
        std::uint8_t* data() { return data_.get(); }
        std::uint8_t const* data() const { return data_.get(); }
        std::size_t size() const { return size_; }
        std::uint8_t& operator[](std::size_t i) { return data_[i]; }
        void clear() { size_ = 0; }
        // Empty, and the memory given back.
        void released() {
            data_.reset();
            size_ = capacity_ = 0;
        }
        void append(void const* bytes, std::size_t n) {
            if (capacity_ - size_ < n) [[unlikely]] grow(n);
            if (n != 0) std::memcpy(data_.get() + size_, bytes, n);
            size_ += n;
        }
        // Drops the first n bytes, moving the rest to the front.
        void frontDel(std::size_t n);

    private:
        void grow(std::size_t n);
        std::unique_ptr<std::uint8_t[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };
    bool closedConnection() const;
    // The out-of-line halves: the dispatch of arrived records, recordBegun's
    // errors (no whole record, a missing token, a record over the limit),
    // and the refusals of lost framing and of a record over the limit.
    void recordsDispatched();
    std::uint8_t const* recordBegunSlow();
    void framingLost() const;
    void recordRefused(std::uint64_t length) const;

    Connection* connection_ = nullptr;
    Buffer buffer_;
    std::size_t start_ = 0;          // first byte not yet consumed
    bool inRecord_ = false;
    std::size_t payload_ = 0;        // absolute offset of the current payload
    std::uint32_t length_ = 0;
    std::size_t pos_ = 0;
    bool paired_ = false;
    bool dispatching_ = false;
    bool arrivalReader_ = true;
    std::uint64_t receivedTotal_ = 0;
    std::uint64_t recordsTotal_ = 0;
    ReceiveLimits limits_;
    // Counted from the const framing readers too (recordReady).
    mutable unsigned long long refused_ = 0;
    mutable String8 lastRefusal_;
};

inline bool Connection::In::closedConnection() const { return connection_ && connection_->isClosed(); }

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
