// The test bench of the state adapters: an in-process pair whose inputs
// both have demultiplexers, the sending side's queued bytes, and the wire
// form of a record built by hand, so records are compared byte for byte.
#pragma once

#include <Kiv/Connection.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/StreamAdapter.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace replicationTest {

using Bytes = std::vector<std::uint8_t>;
using Kiv_BitSet = Kiv::PtrInterface::NotifieeConst::Kiv_BitSet;

inline Kiv_BitSet bitsOf(std::initializer_list<unsigned> bits) {
    Kiv_BitSet b;
    for (unsigned bit : bits) b.set(bit, true);
    return b;
}
// Enabled (26), immediate mode.
inline Kiv_BitSet immediate() { return bitsOf({26}); }
// Enabled, scheduled mode (20).
inline Kiv_BitSet scheduled() { return bitsOf({26, 20}); }

// Payload pieces in network byte order.
inline void be(Bytes& b, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
struct Payload {
    Bytes bytes;
    Payload& u8(std::uint8_t v) { bytes.push_back(v); return *this; }
    Payload& u32(std::uint32_t v) { be(bytes, v, 4); return *this; }
    Payload& u64(std::uint64_t v) { be(bytes, v, 8); return *this; }
    Payload& str(std::string const& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Payload& section(std::uint8_t s) { return u8(0xFE).u8(s); }
};

// A whole record on the wire: header, payload length, token 1, payload, token 3.
inline Bytes record(std::uint64_t eid, std::int32_t aid, bool firstFlag, std::uint32_t n1, std::uint32_t n2,
                    bool secondFlag, Payload const& p) {
    Bytes b;
    be(b, eid, 8);
    be(b, static_cast<std::uint32_t>(aid), 4);
    b.push_back(firstFlag ? 1 : 0);
    be(b, n1, 4);
    be(b, n2, 4);
    b.push_back(secondFlag ? 1 : 0);
    be(b, p.bytes.size(), 4);
    b.push_back(1);
    b.insert(b.end(), p.bytes.begin(), p.bytes.end());
    b.push_back(3);
    return b;
}

struct Link {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demuxA, demuxB;

    Link() {
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out())->sideIs(1);
        demuxA = Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(a->in()));
        demuxB = Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(b->in()));
    }
    // The stream the adapters under test write to.
    Kiv::Ptr<Kiv::NboAttrLog::Out> out() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(a->out()); }
    Kiv::Ptr<Kiv::NboAttrLog::Out const> outConst() const { return out(); }
    Kiv::Ptr<Kiv::NboAttrLog::Out> otherOut() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out()); }

    Bytes queued() const {
        auto [p, n] = out()->pendingBytes();
        return Bytes(p, p + n);
    }
    // Lets the transport take everything queued (room reactors run).
    void drained() { out()->bytesSent(out()->queuedBytes()); }
    // A record nobody reads, so that a stream of that capacity is full.
    void filled(std::size_t capacity) {
        out()->capacityIs(capacity);
        out()->nextHeaderIs({3, 999, false, 0, 0, false});
        *out() << Kiv::Connection::Out::TransactToken::open << Kiv::Connection::Out::TransactToken::close;
    }

    // The attribute ids of the queued records, in order.
    std::vector<std::int32_t> queuedAttrIds() const {
        Bytes q = queued();
        std::vector<std::int32_t> ids;
        for (std::size_t at = 0; at + Kiv::Connection::recordOverhead <= q.size();) {
            std::uint32_t aid = 0, len = 0;
            for (int i = 0; i < 4; ++i) aid = (aid << 8) | q[at + 8 + i];
            for (int i = 0; i < 4; ++i) len = (len << 8) | q[at + 22 + i];
            ids.push_back(static_cast<std::int32_t>(aid));
            at += Kiv::Connection::recordOverhead + len;
        }
        return ids;
    }
};

} // namespace replicationTest
