// A configuration and its replica over the in-process pair: the source's
// link (SourceLink) serves the configuration on a's output, the replica's
// link (ReplicaLink) builds, or after a reconnection resyncs, the replica
// from b's input. Bytes move only in settle() (or through the pair
// directly), so a test chooses when the replica sees them and can put bytes
// of its own in between.
//
// connect() drops the previous connection, if any, and makes a new one: the
// replica made on the first connection is kept and resynchronised on the
// next, as a replica process keeps its tree across reconnections.
// connectReplaying() does the same with bytes a source sent earlier, for
// the fuzz targets, which resync a replica from an unchanging source often.
//
//   ReplicationPair r;
//   r.connect(config);
//   config->opModeIs(diagsMode);
//   r.settle();
//   EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
#pragma once

#include "tests/support/TreeDump.h"

#include <HwSb820>

#include <Kiv/Connection.h>
#include <Kiv/NboAttrLog.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Sb820Test {

using TestSupport::treeDump;

struct ReplicationPair {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    std::unique_ptr<Hardware::Sb820::SourceLink> source;
    std::unique_ptr<Hardware::Sb820::ReplicaLink> replica;
    // The first configuration the replica's end made, kept across connections.
    Kiv::Ptr<Hardware::Sb820::Sb820Config> replicaConfig;
    // Applied to each new replica input before anything arrives.
    Kiv::ReceiveLimits limits;
    // The source's output bound in bytes for each new connection (0: the default).
    std::size_t sourceCapacity = 0;

    // A new connection: the whole configuration goes out, and settles.
    void connect(Kiv::Ptr<Hardware::Sb820::Sb820Config> const& config) {
        connectQuietly(config);
        settle();
    }
    // The same, without moving any byte yet.
    void connectQuietly(Kiv::Ptr<Hardware::Sb820::Sb820Config> const& config) {
        replicaConnected();
        if (sourceCapacity) a->out()->capacityIs(sourceCapacity);
        source = std::make_unique<Hardware::Sb820::SourceLink>(a, config);
    }
    // A new connection on which the replica receives `flow`, bytes a source
    // sent on a connection of its own (a source that does not change sends
    // every new connection the same bytes); there is no source link.
    void connectReplaying(std::vector<std::uint8_t> const& flow) {
        replicaConnected();
        b->in()->bytesArrived(flow.data(), flow.size());
        noted();
    }
    // The bytes the source sends a new connection before any change.
    static std::vector<std::uint8_t> flowOf(Kiv::Ptr<Hardware::Sb820::Sb820Config> const& config) {
        ReplicationPair r;
        r.connectQuietly(config);
        auto [data, size] = r.a->out()->pendingBytes();
        return {data, data + size};
    }

    // Moves bytes both ways until neither side has anything queued.
    void settle() {
        for (int i = 0; i < 100; ++i)
            if (Kiv::ByteConnection::deliver(a, b) + Kiv::ByteConnection::deliver(b, a) == 0) break;
        noted();
    }
    // Moves the next whole record from the source to the replica; false
    // when none is queued (or the connection is closed).
    bool deliverOneRecord() {
        auto [data, size] = a->out()->pendingBytes();
        std::size_t const overhead = Kiv::Connection::recordOverhead;
        if (size < overhead) return false;
        std::size_t const length = Kiv::NetworkOrder::loadU32(data + Kiv::Connection::headerSize);
        bool const moved = Kiv::ByteConnection::deliver(a, b, overhead + length) != 0;
        noted();
        return moved;
    }
    // The source's output, to write records of one's own on.
    Kiv::Ptr<Kiv::NboAttrLog::Out> out() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(a->out()); }
    Kiv::NboAttrLog::Out& sourceOut() const { return *out(); }
    Kiv::Connection::In& replicaIn() const { return *b->in(); }

    std::string why() const {
        Kiv::NboAttrLog::Demuxer const& d = replica->demuxer();
        return "replica demux: failed " + std::to_string(d.failedRecords()) + ", unrouted " +
               std::to_string(d.unroutedRecords()) + ", last error '" + d.lastError().str() + "', refused " +
               std::to_string(replicaIn().refusedRecords()) + " '" + replicaIn().lastRefusal().str() + "'";
    }

private:
    // A new pair and the replica's link on b, which keeps the replica.
    void replicaConnected() {
        replica.reset();
        source.reset();
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out())->sideIs(1);
        b->in()->limitsIs(limits);
        replica = std::make_unique<Hardware::Sb820::ReplicaLink>(b, replicaConfig);
    }
    void noted() {
        if (!replicaConfig && replica) replicaConfig = replica->config();
    }
};

} // namespace Sb820Test
