// Replicas read: a change made on a replica reaches its source as records
// that the source refuses, for each of the five entity types, again and
// again (a refusal leaves the adapter ready for the next record) and
// without changing the source; a writable link applies them.
#include "receiving/RandomChanges.h"
#include "support/TreeDump.h"

#include <HwSb820>

#include <Hardware/SensorId.h>
#include <Units/Celsius.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace Hardware::Sb820;
using TestSupport::treeDump;

// Joins a source and a replica of one configuration by an in-process connection pair, and settle()
// delivers the records between them. served() builds a source tree that holds a target for each
// entry of replicaChanges, so the names there and in the table must match. The first two tests run
// that table with the link's writable setting off and then on, and compare refusals, counters and
// whole-tree dumps. The last one makes a record fail on the source's own side and reads the trace.
struct Pair {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    std::unique_ptr<SourceLink> source;
    std::unique_ptr<ReplicaLink> replica;
    std::vector<std::string> refused;

    Pair(Kiv::Ptr<Sb820Config> const& config, bool writable) {
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out())->sideIs(1);
        replica = std::make_unique<ReplicaLink>(b);
        SourceLink::Settings settings;
        settings.writable = writable;
        source = std::make_unique<SourceLink>(a, config, settings);
        // Set before the first settle(), so a refusal during the initial synchronisation would be
        // collected too. The reactor holds this Pair's address, so the Pair must stay where it was
        // built.
        source->refusedReactorIs([this](std::string const& why) { refused.push_back(why); });
        settle();
    }
    // Each pass delivers in both directions, since a record handled on one side may make that side
    // write in turn. The first pass that moves nothing ends it; after 100 passes it gives up and
    // returns without reporting that.
    void settle() {
        for (int i = 0; i < 100; ++i)
            if (Kiv::ByteConnection::deliver(a, b) + Kiv::ByteConnection::deliver(b, a) == 0) return;
    }
};

Kiv::Ptr<Sb820Config> served() {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = Sb820Test::windowOf(*config);
    config->gpoIs("g1", output, w, 1, activeHi);
    config->ledBlockIs("power", 3, 4, nullptr);
    config->tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(2), nullptr, nullptr, temp0);
    config->fanControllerIs("fans")->hamIs(w);
    return config;
}

// One change of each type on the replica: each sends one record.
std::vector<std::pair<char const*, std::function<void(Sb820Config&)>>> const replicaChanges = {
    {"Sb820Config opMode", [](Sb820Config& c) { c.opModeIs(c.opMode() == diagsMode ? normalMode : diagsMode); }},
    {"LedBlock isNondestructing",
     [](Sb820Config& c) { c.ledBlock("power")->isNondestructingIs(!c.ledBlock("power")->isNondestructing()); }},
    {"Sb820Gpo activeType",
     [](Sb820Config& c) {
         Kiv::Ptr<Sb820Gpo> g = c.gpo("g1");
         // The new value is taken from the replica's current one, so it is a real change in the
         // second round too, whether or not the replica kept the refused one.
         g->activeTypeIs(g->activeType() == Fru::activeNormal ? Fru::activeInverted : Fru::activeNormal);
     }},
    {"Sb820TempSensor offset",
     [](Sb820Config& c) {
         Kiv::Ptr<Sb820TempSensor> t = c.tempSensor(temp0);
         t->offsetIs(Units::Celsius(t->offset().value() + 1.5));
     }},
    {"FanController isNondestructing",
     [](Sb820Config& c) { c.fanController()->isNondestructingIs(!c.fanController()->isNondestructing()); }},
};

TEST(ReadOnlyReplica, EveryTypesWriteIsRefusedEachTimeAndTheSourceStaysAsItWas) {
    Kiv::Ptr<Sb820Config> config = served();
    Pair p(config, false);
    ASSERT_TRUE(p.replica->isSynced());
    std::string const before = treeDump(*config);
    for (int round = 0; round < 2; ++round) {
        for (auto const& [what, change] : replicaChanges) {
            SCOPED_TRACE(std::string(what) + ", round " + std::to_string(round));
            p.refused.clear();
            change(*p.replica->config());
            p.settle();
            ASSERT_EQ(p.refused.size(), 1u);
            // rfind with start 0 can match only at the beginning, so this is a prefix test and the
            // rest of the message is left open.
            EXPECT_EQ(p.refused[0].rfind("write-update from readonly proxy: chip", 0), 0u) << p.refused[0];
            EXPECT_EQ(treeDump(*config), before);
        }
    }
    // 2 rounds of 5 changes make 10 refusals. They are counted apart from failedRecords, which
    // must stay 0.
    EXPECT_EQ(p.source->counters().refusedWrites, 2 * replicaChanges.size());
    EXPECT_EQ(p.source->counters().failedRecords, 0u);
    // The source's own changes still reach the replica.
    config->opModeIs(diagsMode);
    config->gpoIs("g2", input, config->ham(), 2, activeLo);
    p.settle();
    EXPECT_EQ(p.replica->config()->opMode(), diagsMode);
    // Nothing on the replica made g2, so finding it shows that records still flow from the source
    // after ten refusals.
    EXPECT_TRUE(p.replica->config()->gpo("g2"));
}

TEST(ReadOnlyReplica, AWritableLinkAppliesTheReplicasChangesToTheSource) {
    Kiv::Ptr<Sb820Config> config = served();
    Pair p(config, true);
    for (auto const& [what, change] : replicaChanges) {
        SCOPED_TRACE(what);
        change(*p.replica->config());
        p.settle();
        EXPECT_TRUE(p.refused.empty()) << p.refused.front();
        EXPECT_EQ(treeDump(*config), treeDump(*p.replica->config()));
    }
    EXPECT_EQ(p.source->counters().refusedWrites, 0u);
}

TEST(ReadOnlyReplica, ARecordTheWriterGivesUpOnIsCountedAndTraced) {
    Kiv::Ptr<Sb820Config> config = served();
    Pair p(config, false);
    std::vector<std::string> traced;
    // The sink refers to a local vector, so it is taken out again before the first ASSERT, which
    // could leave the test early.
    Kiv::traceSinkIs([&](Kiv::TraceRecord const& r) { traced.emplace_back(r.text); });
    // A name past the longest string a record may carry: every attempt at
    // its creation record fails the same way.
    std::string const tooLong((16u << 20) + 1, 'n');
    // The name has 16777217 characters, (16 << 20) + 1. No settle() comes before the checks, so
    // all the attempts and the giving up are expected inside this call, which must still return
    // normally.
    config->gpoIs(Kiv::Name(tooLong), output, config->ham(), 7, activeHi);
    Kiv::traceSinkIs({});
    EXPECT_EQ(p.source->counters().abandonedRecords, 1u);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0], "record of 'chip' abandoned after 8 attempts: string too long for a record");
    EXPECT_NE(traced[0].find(" abandoned after 8 attempts: "), std::string::npos);
    config->gpoDel(Kiv::Name(tooLong));
}

} // namespace
