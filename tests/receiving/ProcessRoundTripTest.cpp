// The same random round trip with the replica in another process (the demo
// program in --replica mode) over a Unix-domain socket: the replica answers
// each step with its dump, compared here with the source's, and catches up
// after the connection is dropped.
#include "RandomChanges.h"
#include "examples/ConfigSource.h"
#include "examples/ReplicaProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using Hardware::Sb820::Sb820Config;
using Hardware::Sb820::sb820ConfigFactory;

TEST(ProcessRoundTrip, AReplicaInAnotherProcessStaysEqualAndCatchesUpAfterAReconnection) {
    std::string dir = (std::filesystem::temp_directory_path() / "sb820-process-rt.XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    {
        DemoEndpoint endpoint = DemoEndpoint::parsed(dir + "/sb820.sock");
        Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
        Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
        Sb820Test::RandomChanges changes(*config, 7);
        changes.seeded();
        for (int i = 0; i < 10; ++i) changes.step();
        ConfigSource source(activity, endpoint, config);
        ReplicaProcess replica(endpoint.text(), SB820_DEMO_PATH);
        ASSERT_TRUE(pumpUntil(*activity, [&] { return source.hasReplica(); })) << "the replica did not connect";
        int step = 0;
        EXPECT_TRUE(source.stepped(step, "initial"));
        for (int i = 0; i < 20; ++i) {
            std::string const what = changes.step();
            EXPECT_TRUE(source.stepped(++step, what)) << what;
        }
        unsigned const before = source.connections();
        source.dropReplica();
        for (int i = 0; i < 5; ++i) changes.step();
        ASSERT_TRUE(pumpUntil(*activity, [&] { return source.connections() != before && source.hasReplica(); }))
            << "the replica did not reconnect";
        EXPECT_TRUE(source.stepped(++step, "after the reconnection"));
        source.endReplica();
        pumpUntil(*activity, [&] { return replica.hasEnded(); });
        EXPECT_EQ(replica.waited(), 0);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
