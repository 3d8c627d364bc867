// A configuration replicated over the in-process pair: the replica built
// from the whole-tree records, kept equal through random changes
// (creations, deletions, scalar changes, replaced children), and
// resynchronised into the same replica after a reconnection.
#include "RandomChanges.h"
#include "ReplicationPair.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::RandomChanges;
using Sb820Test::windowOf;

using Replication = Sb820Test::ReplicationPair;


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
    EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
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
    EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
}

} // namespace

namespace {

TEST(RoundTrip, RandomChangesKeepTheReplicaEqualAndAReconnectionCatchesUp) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
        RandomChanges changes(*config, seed);
        changes.seeded();
        for (int i = 0; i < 10; ++i) changes.step();
        Replication r;
        r.connect(config);
        ASSERT_TRUE(r.replicaConfig) << r.why();
        ASSERT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
        for (int i = 0; i < 60; ++i) {
            std::string const what = changes.step();
            r.settle();
            ASSERT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << "after " << what << "; " << r.why();
        }
        // Dropped, changed meanwhile, reconnected: the same replica catches up.
        Kiv::Ptr<Sb820Config> replica = r.replicaConfig;
        r.a->close();
        for (int i = 0; i < 10; ++i) changes.step();
        r.connect(config);
        EXPECT_EQ(r.replicaConfig, replica);
        EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
        EXPECT_EQ(r.replica->demuxer()->failedRecords(), 0u) << r.why();
    }
}

} // namespace

namespace {

TEST(RoundTrip, TheDescriptorGivesAChildItsAdapterThroughTheConfigurationsAdapter) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    Replication r;
    r.connect(config);
    Kiv::Ptr<Kiv::NboAttrLog::Out> out = r.source->out();
    Kiv::Ptr<Sb820Gpo> g = config->gpoIs("g1", output, w, 1, activeHi);   // announced: its adapter exists
    std::uint64_t const before = out->recordsQueued();
    Kiv::KivType* type = Sb820Config::_fwkType();
    Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> sa = type->childAttrLogIs(type->attribute("gpo"), g, out);
    ASSERT_TRUE(sa);
    EXPECT_EQ(sa.ptr(), g->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(out)).ptr());
    EXPECT_EQ(out->recordsQueued(), before + 1) << "the child-creation record again";
    EXPECT_FALSE(type->childAttrLogIs(type->attribute("opMode"), g, out)) << "not a child attribute";
    r.settle();
    EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
}

} // namespace
