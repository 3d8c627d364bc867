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
}

void Connection::close(String8 const& reason, CloseCause cause) {
    if (closed_) return;
    closed_ = true;
    closeReason_ = reason;
    closeCause_ = cause;
    Ptr<Connection> keep(this);
    if (auto shutdown = std::move(shutdownReactor_)) shutdown();
    if (auto reactor = std::move(closedReactor_)) reactor();
}

// ---- Out ----

Connection::Out::~Out() = default;

void Connection::Out::capacityIs(std::size_t bytes) { capacity_ = bytes; }

void Connection::Out::roomReactorIs(std::function<void()> reactor) { roomReactors_.push_back(std::move(reactor)); }

void Connection::Out::recordHeaderIs(std::uint8_t const (&header)[headerSize]) {
    std::memcpy(headerRoom(), header, headerSize);
}

void Connection::Out::interposedIs(std::function<void()> const& write) {
    if (state_ == State::idle) {
        write();
        return;
    }
    // Take the record being written out of the queue (with the opening token
    // a headed record has written ahead), let `write` queue its records, and
    // put it back after them.
    std::size_t const ahead = state_ == State::headed ? 1 : 0;
    std::vector<std::uint8_t> const partial(queue_.begin() + static_cast<std::ptrdiff_t>(committed_),
                                            queue_.begin() + static_cast<std::ptrdiff_t>(end_ + ahead));
    State const state = state_;
    end_ = committed_;
    state_ = State::idle;
    writeLimit_ = 0;
    auto restore = [&] {
        end_ = committed_;   // drops an interposed record left unfinished
        if (queue_.size() - end_ < partial.size()) grow(partial.size());
        std::memcpy(queue_.data() + end_, partial.data(), partial.size());
        end_ += partial.size() - ahead;
        state_ = state;
        writeLimit_ = state == State::open ? queue_.size() : 0;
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

std::uint8_t* Connection::Out::payloadRoomSlow(std::size_t n) {
    if (state_ != State::open) throwAttrLogRecordException("record payload written outside a record");
    if (queue_.size() - end_ < n) grow(n);
    std::uint8_t* p = queue_.data() + end_;
    end_ += n;
    return p;
}

void Connection::Out::grow(std::size_t n) {
    // Doubling keeps appends amortised constant; the queue never shrinks, so
    // a steady stream stops allocating once it has room for its peak.
    queue_.resize(std::max({end_ + n, 2 * queue_.size(), std::size_t{256}}));
    if (state_ == State::open) writeLimit_ = queue_.size();
}

void Connection::Out::bytesSentSlow(std::size_t n) {
    sent_ = std::min(committed_, sent_ + n);
    if (sent_ == committed_ || (sent_ > 64 * 1024 && sent_ * 2 > committed_)) {
        // Move what is left (a part-written record included, with the opening
        // token written ahead by headerRoom) to the front.
        std::size_t const left = end_ - sent_ + (state_ == State::headed ? 1 : 0);
        if (left != 0) std::memmove(queue_.data(), queue_.data() + sent_, left);
        committed_ -= sent_;
        end_ -= sent_;
        sent_ = 0;
    }
    if (!hasSufficientBuffer() || roomReactors_.empty()) return;
    // Reactors may write (and register again): run the ones taken now.
    std::vector<std::function<void()>> reactors;
    reactors.swap(roomReactors_);
    Ptr<Out> keep(this);
    for (auto& r : reactors) r();
}

// ---- In ----

Connection::In::~In() = default;

void Connection::In::bytesArrived(void const* data, std::size_t size) {
    // A closed connection reads nothing more: a refused peer's bytes are not kept.
    if (connection_ && connection_->isClosed()) return;
    auto const* p = static_cast<std::uint8_t const*>(data);
    receivedTotal_ += size;
    buffer_.insert(buffer_.end(), p, p + size);
    if (dispatching_ || inRecord_) return;   // the running dispatch picks them up
    Ptr<In> keep(this);
    dispatching_ = true;
    try {
        while (recordReady() && !(connection_ && connection_->isClosed())) {
            std::size_t before = start_;
            onRecordReady();
            if (start_ == before && !inRecord_) break;   // left buffered for a reader
        }
    } catch (...) {
        dispatching_ = false;
        throw;
    }
    dispatching_ = false;
    if (connection_ && connection_->isClosed() && !inRecord_) {
        // Closed while reading (a refusal, a lost framing): what is left is never read.
        buffer_.clear();
        buffer_.shrink_to_fit();
        start_ = 0;
        return;
    }
    compact();
}

bool Connection::In::recordReady() const {
    if (inRecord_) return false;
    std::size_t avail = buffer_.size() - start_;
    if (avail < headerSize + lengthSize + 1) return false;
    std::uint8_t const* p = buffer_.data() + start_;
    if (p[headerSize + lengthSize] != static_cast<std::uint8_t>(Out::TransactToken::open)) {
        // Lost framing: nothing after this can be trusted.
        if (!(connection_ && connection_->isClosed()))
            refusalIs(AttrLogRefusedException("bytes that are not records"), Connection::CloseCause::notRecords);
        return false;
    }
    std::uint64_t length = loadU32(p + headerSize);
    if (length > limits_.maxRecordBytes) [[unlikely]] {
        // Refused from its header: the payload is never waited for.
        if (!(connection_ && connection_->isClosed()))
            refusalIs(AttrLogRefusedException(format("record of %llu payload bytes refused: the limit is %u",
                                                 static_cast<unsigned long long>(length), limits_.maxRecordBytes)));
        return false;
    }
    return avail >= recordOverhead + length;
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

std::uint8_t const* Connection::In::recordBegun() {
    if (!recordReady()) throwAttrLogRecordException("no complete record to read");
    std::uint8_t const* p = buffer_.data() + start_;
    length_ = loadU32(p + headerSize);
    payload_ = start_ + headerSize + lengthSize + 1;
    if (buffer_[payload_ + length_] != static_cast<std::uint8_t>(Out::TransactToken::close)) {
        // Lost framing too; the caller hears of it, and the record is not begun.
        if (!(connection_ && connection_->isClosed()))
            refusalIs(AttrLogRefusedException("a record without its closing token 3"),
                      Connection::CloseCause::notRecords);
        throwAttrLogRecordException("record without its closing token 3");
    }
    pos_ = 0;
    inRecord_ = true;
    ++recordsTotal_;
    return p;
}

void Connection::In::positionIs(std::size_t offset) {
    if (!inRecord_ || offset > length_) throwAttrLogRecordException("read position outside the record");
    pos_ = offset;
}

void Connection::In::readPastEnd() const { throwAttrLogRecordException("read past the end of the record"); }

std::uint8_t* Connection::In::currentBytes(std::size_t offset, std::size_t bytes) {
    if (!inRecord_ || offset > length_ || bytes > length_ - offset)
        throwAttrLogRecordException("write outside the record");
    return buffer_.data() + payload_ + offset;
}

void Connection::In::compactSlow() {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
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
