#include <Kiv/Connection.h>

#include <Kiv/Exception.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Kiv {

namespace {

std::uint32_t loadU32(std::uint8_t const* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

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

void Connection::close() {
    if (closed_) return;
    closed_ = true;
    Ptr<Connection> keep(this);
    if (auto shutdown = std::move(shutdownReactor_)) shutdown();
    if (auto reactor = std::move(closedReactor_)) reactor();
}

void Connection::transmitRequested() {
    if (!closed_ && transmitReactor_) transmitReactor_();
}

// ---- Out ----

Connection::Out::~Out() = default;

void Connection::Out::capacityIs(std::size_t bytes) { capacity_ = bytes; }

void Connection::Out::roomReactorIs(std::function<void()> reactor) { roomReactors_.push_back(std::move(reactor)); }

void Connection::Out::recordHeaderIs(std::uint8_t const (&header)[headerSize]) {
    record_.assign(header, header + headerSize);
    record_.resize(headerSize + lengthSize, 0);   // length, patched at the close
    headed_ = true;
    open_ = false;
}

void Connection::Out::tokenIs(TransactToken token) {
    if (token == TransactToken::open) {
        if (!headed_ || open_) throwAttrLogRecordException("transaction token 1 without a record header");
        record_.push_back(static_cast<std::uint8_t>(token));
        open_ = true;
        return;
    }
    if (!open_) throwAttrLogRecordException("transaction token 3 without token 1");
    std::uint32_t length = static_cast<std::uint32_t>(record_.size() - Connection::recordOverhead + 1);
    for (int i = 0; i < 4; ++i) record_[headerSize + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    record_.push_back(static_cast<std::uint8_t>(token));
    if (sent_ == queue_.size()) {
        queue_.clear();
        sent_ = 0;
    }
    queue_.insert(queue_.end(), record_.begin(), record_.end());
    record_.clear();
    headed_ = open_ = false;
    ++records_;
    if (connection_ && !connection_->isClosed()) connection_->transmitRequested();
}

void Connection::Out::bytesIs(void const* data, std::size_t size) {
    if (!open_) throwAttrLogRecordException("record payload written outside a record");
    auto const* p = static_cast<std::uint8_t const*>(data);
    record_.insert(record_.end(), p, p + size);
}

void Connection::Out::u8Is(std::uint8_t v) { bytesIs(&v, 1); }
void Connection::Out::u16Is(std::uint16_t v) {
    std::uint8_t b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
    bytesIs(b, 2);
}
void Connection::Out::u32Is(std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    bytesIs(b, 4);
}
void Connection::Out::u64Is(std::uint64_t v) {
    u32Is(static_cast<std::uint32_t>(v >> 32));
    u32Is(static_cast<std::uint32_t>(v));
}

void Connection::Out::bytesSent(std::size_t n) {
    sent_ = std::min(queue_.size(), sent_ + n);
    if (sent_ == queue_.size()) {
        queue_.clear();
        sent_ = 0;
    } else if (sent_ > 64 * 1024 && sent_ * 2 > queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent_));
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
    auto const* p = static_cast<std::uint8_t const*>(data);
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
    compact();
}

bool Connection::In::recordReady() const {
    if (inRecord_) return false;
    std::size_t avail = buffer_.size() - start_;
    if (avail < headerSize + lengthSize + 1) return false;
    std::uint8_t const* p = buffer_.data() + start_;
    if (p[headerSize + lengthSize] != static_cast<std::uint8_t>(Out::TransactToken::open)) {
        // Lost framing: nothing after this can be trusted.
        if (connection_) connection_->close();
        return false;
    }
    std::uint64_t length = loadU32(p + headerSize);
    return avail >= recordOverhead + length;
}

void Connection::In::recordBegin(std::uint8_t (&header)[headerSize]) {
    if (!recordReady()) throwAttrLogRecordException("no complete record to read");
    std::uint8_t const* p = buffer_.data() + start_;
    std::memcpy(header, p, headerSize);
    length_ = loadU32(p + headerSize);
    payload_ = start_ + headerSize + lengthSize + 1;
    if (buffer_[payload_ + length_] != static_cast<std::uint8_t>(Out::TransactToken::close)) {
        if (connection_) connection_->close();
        throwAttrLogRecordException("record without its closing token 3");
    }
    pos_ = 0;
    inRecord_ = true;
}

void Connection::In::recordEnd() {
    if (!inRecord_) return;
    start_ = payload_ + length_ + 1;
    inRecord_ = false;
    length_ = 0;
    pos_ = 0;
    if (!dispatching_) compact();
}

void Connection::In::positionIs(std::size_t offset) {
    if (!inRecord_ || offset > length_) throwAttrLogRecordException("read position outside the record");
    pos_ = offset;
}

void Connection::In::skip(std::size_t bytes) { take(bytes); }

std::uint8_t const* Connection::In::take(std::size_t bytes) {
    if (!inRecord_ || bytes > length_ - pos_) throwAttrLogRecordException("read past the end of the record");
    std::uint8_t const* p = buffer_.data() + payload_ + pos_;
    pos_ += bytes;
    return p;
}

std::uint8_t* Connection::In::currentBytes(std::size_t offset, std::size_t bytes) {
    if (!inRecord_ || offset > length_ || bytes > length_ - offset)
        throwAttrLogRecordException("write outside the record");
    return buffer_.data() + payload_ + offset;
}

void Connection::In::compact() {
    if (inRecord_ || start_ == 0) return;
    if (start_ == buffer_.size()) {
        buffer_.clear();
    } else if (start_ > 4096 && start_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    } else {
        return;
    }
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

bool ByteConnection::In::nextbool() { return *take(1) != 0; }
std::uint8_t ByteConnection::In::nextU8() { return *take(1); }
std::uint16_t ByteConnection::In::nextU16() {
    std::uint8_t const* p = take(2);
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t ByteConnection::In::nextU32() { return loadU32(take(4)); }
std::uint64_t ByteConnection::In::nextU64() {
    std::uint8_t const* p = take(8);
    return (std::uint64_t{loadU32(p)} << 32) | loadU32(p + 4);
}
int ByteConnection::In::nextint() { return static_cast<int>(nextU32()); }
double ByteConnection::In::nextdouble() { return std::bit_cast<double>(nextU64()); }
String8 ByteConnection::In::nextString() {
    std::size_t at = position();
    std::uint32_t n = nextU32();
    if (n > remaining()) {
        positionIs(at);
        throwAttrLogRecordException("read past the end of the record");
    }
    auto const* p = reinterpret_cast<char const*>(take(n));
    return String8(p, n);
}

} // namespace Kiv
