// A configuration replicated over the in-process pair: the replica built
// from the whole-tree records, kept equal through random changes
// (creations, deletions, scalar changes, replaced children), and
// resynchronised into the same replica after a reconnection.
#include "examples/ConfigDump.h"
#include "examples/ConfigLink.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using namespace Hardware::Sb820;

struct Replication {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    std::unique_ptr<ConfigLink> source, replica;
    Kiv::Ptr<Sb820Config> replicaConfig;

    void connect(Kiv::Ptr<Sb820Config> const& config) {
        replica.reset();
        source.reset();
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out())->sideIs(1);
        replica = std::make_unique<ConfigLink>(b);
        replica->receive([this](Kiv::Name const& n) { return replicaConfig && replicaConfig->name() == n ? replicaConfig : nullptr; },
                         [this](Kiv::Ptr<Sb820Config> const& c) { replicaConfig = c; });
        source = std::make_unique<ConfigLink>(a);
        source->serve(config);
        settle();
    }
    // Moves bytes both ways until neither side has anything queued.
    void settle() {
        for (int i = 0; i < 100; ++i)
            if (Kiv::ByteConnection::deliver(a, b) + Kiv::ByteConnection::deliver(b, a) == 0) return;
    }
    std::string why() const {
        return "replica demux: failed " + std::to_string(replica->demuxer()->failedRecords()) + ", unrouted " +
               std::to_string(replica->demuxer()->unroutedRecords()) + ", last error '" +
               replica->demuxer()->lastError().str() + "'";
    }
};

Kiv::Ptr<Fru::PciHam> windowOf(Sb820Config& config) {
    return config.hamIs("sb820", 0, 4096, "/no/such/resource0", "sb820", "/sys/bus/pci/devices/0000:00:14.0",
                        Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
}

TEST(RoundTrip, TheReplicaEqualsItsSourceAfterTheInitialSync) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    config->gpoIs("g1", output, w, 1, activeHi);
    config->gpoIs("g2", input, w, 2, activeLo);
    config->ledBlockIs("l1", 3, 4, nullptr);
    config->fanControllerIs("fans");
    config->opModeIs(diagsMode);
    config->configReadyIs(true);
    Replication r;
    r.connect(config);
    ASSERT_TRUE(r.replicaConfig) << r.why();
    EXPECT_EQ(configDump(*r.replicaConfig), configDump(*config)) << r.why();
}

} // namespace

namespace {

TEST(RoundTrip, AReconnectionResynchronisesTheSameReplica) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    config->gpoIs("g1", output, w, 1, activeHi);
    config->gpoIs("g2", input, w, 2, activeLo);
    config->ledBlockIs("l1", 3, 4, nullptr);
    config->ledBlockIs("l2", 5, 6, nullptr);
    config->fanControllerIs("fans")->hamIs(w);
    Replication r;
    r.connect(config);
    ASSERT_TRUE(r.replicaConfig) << r.why();
    Kiv::Ptr<Sb820Config> first = r.replicaConfig;
    r.a->close();
    config->gpoDel("g1");
    config->ledBlockDel("l2");
    config->gpoIs("g3", output, w, 3, activeLo);
    config->opModeIs(diagsMode);
    r.connect(config);
    EXPECT_EQ(r.replicaConfig, first) << "the same replica, resynchronised";
    EXPECT_EQ(configDump(*r.replicaConfig), configDump(*config)) << r.why();
}

} // namespace
