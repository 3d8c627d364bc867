// The same random round trip with the replica in another process (the demo
// program in --replica mode) over a Unix-domain socket, served by the
// library's ConfigServer: the replica's dump after each step is compared
// with the source's, and it catches up after the server restarts.
#include "RandomChanges.h"
#include "examples/LoopThread.h"
#include "examples/ReplicaProcess.h"
#include "support/TreeDump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace Hardware::Sb820;
using namespace std::chrono_literals;
using TestSupport::treeDump;

TEST(ProcessRoundTrip, AReplicaInAnotherProcessStaysEqualAndCatchesUpAfterAServerRestart) {
    std::string dir = (std::filesystem::temp_directory_path() / "sb820-process-rt.XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    {
        ServiceAddress const address = ServiceAddress::unixSocket(dir + "/sb820.sock");
        Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
        Sb820Test::RandomChanges changes(*config, 7);
        changes.seeded();
        for (int i = 0; i < 10; ++i) changes.step();
        Kiv::Ptr<ConfigServer> server;
        // Declared last, ended first: what the loop used is let go of after it.
        LoopThread loop;
        ConfigServer::Settings quiet;
        quiet.log = [](std::string const&) {};
        auto served = [&] {
            Kiv::Ptr<ConfigServer> s = ConfigServer::ConfigServerIs(loop.activity, config, quiet);
            s->listenIs(address);
            return s;
        };
        server = loop.onLoop(served);
        ReplicaProcess replica(address.text(), SB820_DEMO_PATH);
        auto dumped = [&] { return loop.onLoop([&] { return treeDump(*config); }); };
        EXPECT_TRUE(replica.dumpSeen(dumped(), 20s)) << "initial";
        for (int i = 0; i < 20; ++i) {
            std::string const what = loop.onLoop([&] { return changes.step(); });
            EXPECT_TRUE(replica.dumpSeen(dumped(), 20s)) << what;
        }
        loop.onLoop([&] {
            server->close();
            for (int i = 0; i < 5; ++i) changes.step();
        });
        server = loop.onLoop(served);
        EXPECT_TRUE(replica.dumpSeen(dumped(), 20s)) << "after the server restarted";
        EXPECT_EQ(replica.ended(), 0);
        loop.onLoop([&] { server->close(); });
    }
    std::filesystem::remove_all(dir);
}

} // namespace
