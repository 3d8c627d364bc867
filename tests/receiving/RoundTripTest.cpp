// A configuration replicated over the in-process pair: the replica built
// from the whole-tree records, kept equal through random changes
// (creations, deletions, scalar changes, replaced children), and
// resynchronised into the same replica after a reconnection.
#include "RandomChanges.h"
#include "ReplicationPair.h"
#include "support/TreeDump.h"

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivType.h>
#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>

#include <HwSb820>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::RandomChanges;
using Sb820Test::windowOf;
using TestSupport::treeDump;

using Replication = Sb820Test::ReplicationPair;


// Every value is set before connect(), so the replica can get them only from the first sync and
// not from a later change record. The values differ from member to member (offsets 1 and 2, both
// directions, both polarities), so a mix-up between g1 and g2 would show in the dump.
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
    // connect() leaves replicaConfig null if the replica's link built nothing, and the next line
    // dereferences it, so this has to stop the test.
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
    // A second reference keeps the first replica alive and gives the identity check after the
    // reconnection something to compare with.
    Kiv::Ptr<Sb820Config> first = r.replicaConfig;
    // The next connect() replaces the pair without settling the old one, so the four changes below
    // can reach the replica only through the second sync. g1 and l2 are then members the replica
    // still holds and the source no longer has: a sync that only added or updated would leave them
    // behind.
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
        // This must come before the first step(): the steps take the window from config.ham() for
        // the GPOs and the fan controller, and draw their LED and sensor referents from the pool
        // that the seeded members refer to.
        changes.seeded();
        // These steps run with no connection, so the first sync starts from an arbitrary mix of
        // members rather than from the seeded ones alone.
        for (int i = 0; i < 10; ++i) changes.step();
        Replication r;
        r.connect(config);
        ASSERT_TRUE(r.replicaConfig) << r.why();
        ASSERT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
        for (int i = 0; i < 60; ++i) {
            std::string const what = changes.step();
            // Settling after each single step ties a difference to the change that caused it; the
            // message then names it, for example "gpoDel c".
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
        // connect() made a new replica link, so this reads the demuxer of the resync connection,
        // not that of the 60 steps before it.
        EXPECT_EQ(r.replica->demuxer().failedRecords(), 0u) << r.why();
    }
}

} // namespace

namespace {

TEST(RoundTrip, TheDescriptorGivesAChildItsAdapterThroughTheConfigurationsAdapter) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    Replication r;
    r.connect(config);
    Kiv::Ptr<Kiv::NboAttrLog::Out> out = r.out();
    Kiv::Ptr<Sb820Gpo> g = config->gpoIs("g1", output, w, 1, activeHi);   // announced: its adapter exists
    // Nothing has been settled since g1 was created, and its records are already counted here, so
    // the difference checked below comes from the childAttrLogIs() call alone.
    std::uint64_t const before = out->recordsQueued();
    Kiv::KivType* type = Sb820Config::_fwkType();
    Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> sa = type->childAttrLogIs(type->attribute("gpo"), g, out);
    ASSERT_TRUE(sa);
    // The descriptor hands back the adapter g1 already has on this output instead of making a
    // second one.
    EXPECT_EQ(sa.ptr(), g->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(out)).ptr());
    EXPECT_EQ(out->recordsQueued(), before + 1) << "the child-creation record again";
    EXPECT_FALSE(type->childAttrLogIs(type->attribute("opMode"), g, out)) << "not a child attribute";
    // The creation record of g1 now arrives twice, and the equal dumps show that the repeat leaves
    // the replica's tree unchanged.
    r.settle();
    EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
}

} // namespace

namespace {

// A LED block's LED configuration and a sensor's environment
// configurations are not children of the configuration: each reaches the
// replica by its own creation record, sent just before the first record
// that names it, at the initial sync and for a member added later.
TEST(RoundTrip, ReferencedConfigurationsArriveBeforeTheRecordsThatNameThem) {
    using Hardware::Led::LedConfig;
    using Environment::Temperature::TempSensorConfig;
    using Environment::Temperature::TempSensorStatus;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    config->ledBlockIs("power", 0x40, 0x41, Kiv::Ptr<LedConfig>(new LedConfig("powerLed")));
    config->tempSensorIs(Hardware::SensorId(0), Hardware::SensorId(10),
                         Kiv::Ptr<TempSensorConfig>(new TempSensorConfig("chipTemp")),
                         Kiv::Ptr<TempSensorStatus>(new TempSensorStatus("chipTempNow")), tempInt);
    Replication r;
    r.connect(config);
    ASSERT_TRUE(r.replicaConfig) << r.why();
    ASSERT_TRUE(r.replica->isSynced());
    Kiv::Ptr<LedBlock> power = r.replicaConfig->ledBlock("power");
    ASSERT_TRUE(power && power->ledConfig()) << r.why();
    EXPECT_EQ(power->ledConfig()->name(), "powerLed");
    Kiv::Ptr<Sb820TempSensor> sensor = r.replicaConfig->tempSensor(tempInt);
    ASSERT_TRUE(sensor && sensor->tempSensorEnvConfig() && sensor->tempSensorEnvStatus()) << r.why();
    EXPECT_EQ(sensor->tempSensorEnvStatus()->name(), "chipTempNow");

    // This LedConfig is first named after the sync, so its creation record has to go out with the
    // change itself, ahead of the block's.
    config->ledBlockIs("status", 0x42, 0x43, Kiv::Ptr<LedConfig>(new LedConfig("statusLed")));
    r.settle();
    Kiv::Ptr<LedBlock> status = r.replicaConfig->ledBlock("status");
    ASSERT_TRUE(status && status->ledConfig()) << r.why();
    EXPECT_EQ(status->ledConfig()->name(), "statusLed");
    EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config));
    // Equal trees alone would not reveal a record that was dropped without effect, so the
    // demuxer's counters are checked as well.
    EXPECT_EQ(r.replica->demuxer().unroutedRecords(), 0u) << r.why();
    EXPECT_EQ(r.replica->demuxer().failedRecords(), 0u) << r.why();
}

} // namespace
