#include <Kiv/Connection.h>

#include <Kiv/Exception.h>

#include <Kiv/Format.h>

#include <algorithm>
#include <cstring>

namespace Kiv {

using NetworkOrder::loadU32;

// ---- Connection ----

Connection::~Connection() {
    if (in_) in_->connectionIs(nullptr);
    if (out_) out_->connectionIs(nullptr);
}

Ptr<Connection::In> Connection::in() const { return in_; }
Ptr<Connection::Out> Connection::out() const { return out_; }

void Connection::sidesIs(Ptr<In> in, Ptr<Out> out) {
    in_ = std::move(in);
    out_ = std::move(out);
    in_->connectionIs(this);
    out_->connectionIs(this);
    out_->transmitTo_ = transmitReactor_ && !closed_ ? this : nullptr;
}

void Connection::transmitReactorIs(std::function<void()> reactor) {
    transmitReactor_ = std::move(reactor);
    if (out_) out_->transmitTo_ = transmitReactor_ && !closed_ ? this : nullptr;
}

void Connection::close(String8 const& reason, CloseCause cause) {
    if (closed_) return;
    closed_ = true;
    closeReason_ = reason;
    closeCause_ = cause;
    // The sides' copies of the closed state, read on their hot paths.
    if (in_) in_->connectionClosed_ = true;
    if (out_) out_->transmitTo_ = nullptr;
    Ptr<Connection> keep(this);
    if (auto shutdown = std::move(shutdownReactor_)) shutdown();
    if (auto reactor = std::move(closedReactor_)) reactor();
}

// ---- Out ----

Connection::Out::~Out() = default;

void Connection::Out::capacityIs(std::size_t bytes) { capacity_ = bytes; }

void Connection::Out::roomReactorIs(std::function<void()> reactor) {
    roomReactors_.push_back(std::move(reactor));
    roomWaiting_ = true;
}

void Connection::Out::recordHeaderIs(std::uint8_t const (&header)[headerSize]) {
    std::uint8_t* const p = headerRoom();
    std::memcpy(p, header, headerSize);
    headerWritten(p);
}

void Connection::Out::interposedIs(std::function<void()> const& write) {
    if (end_ <= committed_) {
        write();
        return;
    }
    // Take the record being written out of the queue (with the opening token
    // a headed record has written ahead), let `write` queue its records, and
    // put it back after them.
    bool const open = limit_ > end_;
    std::vector<std::uint8_t> const partial(committed_, end_);
    end_ = limit_ = committed_;
    auto restore = [&] {
        end_ = limit_ = committed_;   // drops an interposed record left unfinished
        // Room for the record and, once it is open, the byte of its closing token.
        roomMade(partial.size() + 1);
        std::memcpy(end_, partial.data(), partial.size());
        end_ += partial.size();
        limit_ = open ? storageEnd_ : committed_;
    };
    try {
        write();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void Connection::Out::tokenRefused(TransactToken token) const {
    if (token == TransactToken::open) throwAttrLogRecordException("transaction token 1 without a record header");
    throwAttrLogRecordException("transaction token 3 without token 1");
}

void Connection::Out::bytesSlow(void const* data, std::size_t size) {
    std::uint8_t* const p = payloadRoomSlow(size);   // refused outside a record
    if (size == 0) return;
    std::memcpy(p, data, size);
    end_ = p + size;
}

std::uint8_t* Connection::Out::payloadRoomSlow(std::size_t n) {
    if (limit_ <= end_) throwAttrLogRecordException("record payload written outside a record");
    roomMade(n + 1);   // and the closing token's byte
    return end_;
}

std::uint8_t* Connection::Out::headerRoomSlow() {
    end_ = limit_ = committed_;   // an unfinished record is dropped, and not copied
    roomMade(recordOverhead);
    return committed_;
}

void Connection::Out::roomMade(std::size_t n) {
    // What is kept is [sent_, end_) (end_ is at or past committed_ here).
    // The bytes already sent go first: the rest moves to the front when it
    // is at most half the buffer (so that a move costs less than the bytes
    // written since the last one), else the buffer doubles. So a steady
    // stream stops allocating once it has room for its peak; the buffer
    // never shrinks.
    bool const open = limit_ > end_;
    std::uint8_t* const front = storage_.get();
    std::size_t const size = static_cast<std::size_t>(storageEnd_ - front);
    std::size_t const live = static_cast<std::size_t>(end_ - sent_);
    std::size_t const gone = static_cast<std::size_t>(sent_ - front);
    std::size_t const whole = queuedBytes();
    if (size - static_cast<std::size_t>(end_ - front) >= n) return;
    std::uint8_t* to = front;
    if (gone == 0 || live + n > size || live > size / 2) {
        std::size_t const bigger = std::max({live + n, 2 * size, std::size_t{4096}});
        std::unique_ptr<std::uint8_t[]> storage(new std::uint8_t[bigger]);
        to = storage.get();
        if (live != 0) std::memcpy(to, sent_, live);
        storage_ = std::move(storage);
        storageEnd_ = to + bigger;
    } else if (live != 0) {
        std::memmove(to, sent_, live);
    }
    committed_ = to + whole;
    end_ = to + live;
    sent_ = to;
    limit_ = open ? storageEnd_ : end_;
    sentBefore_ += gone;
}

void Connection::Out::rewound() {
    // What is left (a part-written record included, with the opening token
    // written ahead by the header) to the front.
    bool const open = limit_ > end_;
    std::uint8_t* const front = storage_.get();
    std::size_t const gone = static_cast<std::size_t>(sent_ - front);
    std::size_t const whole = queuedBytes();
    std::size_t const live = end_ > committed_ ? static_cast<std::size_t>(end_ - sent_) : whole;
    if (live != 0) std::memmove(front, sent_, live);
    sent_ = front;
    committed_ = front + whole;
    end_ = front + live;
    limit_ = open ? storageEnd_ : end_;
    sentBefore_ += gone;
}

void Connection::Out::bytesSentSlow(std::size_t n) {
    sent_ += std::min(n, queuedBytes());
    if (sent_ - storage_.get() > rewindSpan) rewound();
    if (!hasSufficientBuffer() || roomReactors_.empty()) return;
    // Reactors may write (and register again): run the ones taken now.
    std::vector<std::function<void()>> reactors;
    reactors.swap(roomReactors_);
    roomWaiting_ = false;
    Ptr<Out> keep(this);
    for (auto& r : reactors) r();
}

// ---- In ----

Connection::In::~In() = default;

void Connection::In::bufferGrown(std::size_t n) {
    // The consumed bytes go first, unless a record is being read or records
    // are being dispatched (their offsets must hold): moved out of the way
    // when they are at least half of the buffer and that makes the room, so
    // that a move costs less than the bytes that arrived since the last one;
    // else dropped by a growth, which doubles the buffer and copies only
    // what is left. The buffer never shrinks.
    std::size_t const drop = inRecord() || dispatching_ ? 0 : start_;
    std::size_t const kept = buffer_.size() - drop;
    if (drop != 0 && drop >= kept && buffer_.room() + drop >= n) {
        buffer_.frontDel(drop);
    } else if (buffer_.room() >= n) {
        return;   // past rewindSpan with most of it unread: it stays
    } else {
        std::uint8_t const* const old = buffer_.data();
        buffer_.grow(n, drop);
        if (inRecord()) {   // the record being read moves with the bytes
            std::uint8_t const* const to = buffer_.data();
            read_ = to + (read_ - old);
            payloadEnd_ = to + (payloadEnd_ - old);
        }
    }
    receivedBefore_ += drop;
    start_ -= drop;
}

void Connection::In::Buffer::grow(std::size_t n, std::size_t drop) {
    std::size_t const kept = size_ - drop;
    std::size_t const capacity = std::max({kept + n, 2 * capacity_, std::size_t{4096}});
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
    if (kept != 0) std::memcpy(bigger.get(), data_.get() + drop, kept);
    data_ = std::move(bigger);
    size_ = kept;
    capacity_ = capacity;
}

void Connection::In::Buffer::frontDel(std::size_t n) {
    if (n < size_) std::memmove(data_.get(), data_.get() + n, size_ - n);
    size_ = n < size_ ? size_ - n : 0;
}

void Connection::In::recordsDispatched() {
    Ptr<In> keep(this);
    dispatching_ = true;
    try {
        while (recordReady() && !closedConnection()) {
            std::size_t before = start_;
            onRecordReady();
            if (start_ == before && !inRecord()) break;   // left buffered for a reader
        }
    } catch (...) {
        dispatching_ = false;
        throw;
    }
    dispatching_ = false;
    if (closedConnection() && !inRecord()) {
        // Closed while reading (a refusal, a lost framing): what is left is never read.
        receivedBefore_ += buffer_.size();
        buffer_.released();
        start_ = 0;
    }
}

void Connection::In::framingLost() const {
    // Nothing after this can be trusted.
    if (!closedConnection())
        refusalIs(AttrLogRefusedException("bytes that are not records"), Connection::CloseCause::notRecords);
}

void Connection::In::recordRefused(std::uint64_t length) const {
    // Refused from its header: the payload is never waited for.
    if (!closedConnection())
        refusalIs(AttrLogRefusedException(format("record of %llu payload bytes refused: the limit is %u",
                                                 static_cast<unsigned long long>(length), limits_.maxRecordBytes)));
}

void Connection::In::refusalIs(Exception const& refusal, Connection::CloseCause cause) const {
    ++refused_;
    lastRefusal_ = refusal.message();
    if (connection_) connection_->close(refusal.message(), cause);
}

void Connection::In::stringRefused(std::uint32_t bytes) {
    positionIs(position() - 4);
    throwAttrLogRefusedException(
        format("string of %u bytes refused: the limit is %u", bytes, limits_.maxStringBytes));
}

void Connection::In::recordBegin(std::uint8_t (&header)[headerSize]) {
    std::memcpy(header, recordBegun(), headerSize);
}

std::uint8_t const* Connection::In::recordBegunSlow() {
    if (!recordReady()) throwAttrLogRecordException("no complete record to read");
    std::uint8_t const* p = buffer_.data() + start_;
    std::uint8_t const* const payload = p + headerSize + lengthSize + 1;
    std::uint32_t const length = loadU32(p + headerSize);
    if (payload[length] != static_cast<std::uint8_t>(Out::TransactToken::close)) {
        // Lost framing too; the caller hears of it, and the record is not begun.
        if (!closedConnection())
            refusalIs(AttrLogRefusedException("a record without its closing token 3"),
                      Connection::CloseCause::notRecords);
        throwAttrLogRecordException("record without its closing token 3");
    }
    read_ = payload;
    payloadEnd_ = payload + length;
    ++recordsTotal_;
    return p;
}

void Connection::In::positionIs(std::size_t offset) {
    if (!inRecord() || offset > length()) throwAttrLogRecordException("read position outside the record");
    read_ = payload() + offset;
}

void Connection::In::readPastEnd() const { throwAttrLogRecordException("read past the end of the record"); }

std::uint8_t* Connection::In::currentBytes(std::size_t offset, std::size_t bytes) {
    if (!inRecord() || offset > length() || bytes > length() - offset)
        throwAttrLogRecordException("write outside the record");
    return buffer_.data() + start_ + headerSize + lengthSize + 1 + offset;
}

// ---- ByteConnection ----

namespace {
class PlainByteConnection final : public ByteConnection {
public:
    explicit PlainByteConnection(SideFactory const& sides) { sidesIs(sides.in(), sides.out()); }
};
} // namespace

Ptr<ByteConnection> ByteConnection::ByteConnectionIs(SideFactory const& sides) {
    return Ptr<ByteConnection>(new PlainByteConnection(sides));
}

std::pair<Ptr<ByteConnection>, Ptr<ByteConnection>> ByteConnection::inProcessPairIs(SideFactory const& sides) {
    return {ByteConnectionIs(sides), ByteConnectionIs(sides)};
}

std::size_t ByteConnection::deliver(Ptr<ByteConnection> const& from, Ptr<ByteConnection> const& to,
                                    std::size_t limit) {
    Ptr<Connection::Out> out = from->out();
    Ptr<Connection::In> in = to->in();
    if (from->isClosed() || to->isClosed()) return 0;
    auto [data, size] = out->pendingBytes();
    std::size_t n = std::min(size, limit);
    if (n == 0) return 0;
    std::vector<std::uint8_t> chunk(data, data + n);
    out->bytesSent(n);
    in->bytesArrived(chunk.data(), chunk.size());
    return n;
}

} // namespace Kiv
