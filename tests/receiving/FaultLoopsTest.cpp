// Faults injected at every place of a whole-configuration flow, one place
// per run: the source's output stalls at each record boundary and resumes;
// the connection drops at each record boundary and inside each record, and
// the next connection resyncs. Every run must end with the replica equal to
// its source.
#include "RandomChanges.h"
#include "ReplicationPair.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::RandomChanges;
using Sb820Test::ReplicationPair;
using TestSupport::treeDump;

// A configuration with a member of every kind, and the byte offsets at
// which each record of its whole flow ends (the first offset is 0).
struct WholeFlow {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    RandomChanges changes{*config, 7};
    std::vector<std::size_t> boundaries{0};

    WholeFlow() {
        changes.everyKind();
        ReplicationPair r;
        r.connectQuietly(config);
        auto [data, size] = r.a->out()->pendingBytes();
        for (std::size_t at = 0; at + Kiv::Connection::recordOverhead <= size;) {
            at += Kiv::Connection::recordOverhead + Kiv::NetworkOrder::loadU32(data + at + Kiv::Connection::headerSize);
            boundaries.push_back(at);
        }
    }
    std::size_t bytes() const { return boundaries.back(); }
};

TEST(FaultLoops, TheOutputStallsAtEveryRecordBoundaryAndResumes) {
    WholeFlow flow;
    ASSERT_GT(flow.boundaries.size(), 20u) << "a flow of every kind";
    for (std::size_t k = 1; k + 1 < flow.boundaries.size(); ++k) {
        SCOPED_TRACE("the output full after record " + std::to_string(k));
        ReplicationPair r;
        r.sourceCapacity = flow.boundaries[k];
        r.connectQuietly(flow.config);
        ASSERT_LT(r.a->out()->queuedBytes(), flow.bytes()) << "the flow stopped and waits for room";
        r.settle();
        ASSERT_TRUE(r.replicaConfig) << r.why();
        ASSERT_EQ(treeDump(*r.replicaConfig), treeDump(*flow.config)) << r.why();
        EXPECT_EQ(r.replica->demuxer().failedRecords(), 0u) << r.why();
    }
}

TEST(FaultLoops, TheConnectionDropsAtEveryRecordBoundaryAndInsideEveryRecordAndTheNextResyncs) {
    WholeFlow flow;
    // Every boundary, and inside each record: in its header, after its
    // length, and in its payload.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i + 1 < flow.boundaries.size(); ++i) {
        std::size_t const at = flow.boundaries[i];
        std::size_t const next = flow.boundaries[i + 1];
        for (std::size_t c : {at, at + 7, at + Kiv::Connection::headerSize + Kiv::Connection::lengthSize,
                              (at + next) / 2, next - 1})
            if (c < next && (cuts.empty() || c > cuts.back())) cuts.push_back(c);
    }
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("dropped after " + std::to_string(cut) + " of " + std::to_string(flow.bytes()) + " bytes");
        ReplicationPair r;
        r.connectQuietly(flow.config);
        Kiv::ByteConnection::deliver(r.a, r.b, cut);
        r.a->close();
        r.b->close();
        // A member deleted while the replica is away, then connected again.
        flow.config->gpoDel("loose");
        r.connect(flow.config);
        ASSERT_TRUE(r.replicaConfig) << r.why();
        ASSERT_EQ(treeDump(*r.replicaConfig), treeDump(*flow.config)) << r.why();
        flow.config->gpoIs("loose", output, nullptr, 1, activeHi);   // the flow as it was, for the next cut
    }
}

} // namespace
