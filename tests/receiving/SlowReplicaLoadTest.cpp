// Load over a real socket: a million scalar changes at the source, on its
// activity thread, to a replica on another activity thread that takes ten
// times as long to apply a change as the source takes to make one. The
// source never waits for it: once its output holds its capacity, changes
// wait in the flow as dirty attributes, each attribute's latest value
// overwriting the one before, so the source's queue stays within its bound
// and the replica ends with the last value of every attribute.
#include "RandomChanges.h"

#include "tests/support/TreeDump.h"
#include "support/OnActivity.h"

#include <HwSb820>

#include <Kiv/Activity.h>
#include <Kiv/SocketConnection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace Hardware::Sb820;
using Clock = std::chrono::steady_clock;

constexpr int changes = 1000000;
constexpr int batch = 1000;   // changes between two turns of the source's loop

using TestSupport::onActivity;

// The replica's slowness: every change it applies costs it `cost` of work
// (spent computing, not sleeping: a replica that is busy, not one that
// waits). configReady turns true only with the source's very last change,
// after the last opMode: when the replica sees it, every last value is in.
class SlowObserver : public Sb820Config::NotifieeConst {
public:
    std::atomic<Clock::rep> cost{0};   // set on the source's thread, read on the replica's
    std::atomic<long long> applied{0};
    std::promise<void> last;

    void onOpMode() override { appliedOne(); }
    void onConfigReady() override {
        auto const* c = dynamic_cast<Sb820Config const*>(notifierRaw());
        if (c && c->configReady() && !done_) {
            done_ = true;
            last.set_value();
        }
    }

private:
    void appliedOne() {
        ++applied;
        Clock::time_point const until = Clock::now() + Clock::duration(cost.load());
        while (Clock::now() < until) {
        }
    }
    bool done_ = false;
};

TEST(SlowReplicaLoad, AMillionChangesReachATenTimesSlowerReplicaAndTheSourceStaysBounded) {
    // Two activity threads share the process's object ids.
    Kiv::VFPtrInterface::enableThreadSafePointers = true;
    Kiv::Ptr<Kiv::Activity> sourceActivity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Kiv::Activity> replicaActivity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    auto members = std::make_unique<Sb820Test::RandomChanges>(*config, 3);
    members->everyKind();
    config->configReadyIs(false);
    std::unique_ptr<SourceLink> source;
    std::unique_ptr<ReplicaLink> replica;
    Kiv::Ptr<Kiv::SocketListener> listener = Kiv::SocketListener::tcpListenerIs(
        sourceActivity, 0, Kiv::NboAttrLog::factory(),
        [&](Kiv::Ptr<Kiv::SocketConnection> const& c) { source = std::make_unique<SourceLink>(c, config); });
    replica = std::make_unique<ReplicaLink>(
        Kiv::SocketConnection::tcpConnectionIs(replicaActivity, listener->port(), Kiv::NboAttrLog::factory()));
    Kiv::Ptr<SlowObserver> slow(new SlowObserver);
    std::promise<void> synced;
    replica->syncedReactorIs([&] {
        slow->isRegisteredNotifieeIs(true);
        slow->notifierIs(replica->config());
        synced.set_value();
    });
    std::thread sourceLoop([&] { sourceActivity->run(); });
    std::thread replicaLoop([&] { replicaActivity->run(); });
    ASSERT_EQ(synced.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    // The source's cost of one change, and the replica's ten times that.
    auto change = [&](int i) { config->opModeIs(i % 2 ? diagsMode : normalMode); };
    onActivity(*sourceActivity, [&] {
        Clock::time_point const start = Clock::now();
        for (int i = 0; i < 10000; ++i) change(i);
        slow->cost = (10 * (Clock::now() - start) / 10000).count();
    });

    std::size_t peakQueued = 0;
    std::size_t capacity = 0;
    Clock::time_point const start = Clock::now();
    for (int done = 0; done < changes; done += batch)
        onActivity(*sourceActivity, [&] {
            for (int i = done; i < done + batch; ++i) change(i);
            Kiv::Connection::Out const& out = *source->connection()->out();
            capacity = out.capacity();
            peakQueued = std::max(peakQueued, out.queuedBytes());
        });
    Clock::duration const made = Clock::now() - start;
    onActivity(*sourceActivity, [&] {
        config->opModeIs(diagsMode);
        config->configReadyIs(true);
    });
    ASSERT_EQ(slow->last.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready)
        << "the replica did not get the last values";
    Clock::duration const arrived = Clock::now() - start;

    // Records a record's length past the bound: the one that crossed it.
    EXPECT_LE(peakQueued, capacity + Kiv::Connection::recordOverhead + 64) << "the source's queue grew past its bound";
    EXPECT_LT(slow->applied.load(), changes / 2) << "changes coalesced while the replica was busy";
    std::string sourceTree, replicaTree;
    onActivity(*sourceActivity, [&] { sourceTree = TestSupport::treeDump(*config); });
    onActivity(*replicaActivity, [&] { replicaTree = TestSupport::treeDump(*replica->config()); });
    EXPECT_EQ(replicaTree, sourceTree);
    RecordProperty("source_seconds", std::to_string(std::chrono::duration<double>(made).count()));
    RecordProperty("replica_seconds", std::to_string(std::chrono::duration<double>(arrived).count()));
    RecordProperty("replica_changes_applied", std::to_string(slow->applied.load()));
    RecordProperty("source_peak_queued_bytes", std::to_string(peakQueued));

    onActivity(*replicaActivity, [&] {
        slow->notifierIs(nullptr);
        slow = nullptr;
        replica.reset();
    });
    onActivity(*sourceActivity, [&] {
        source.reset();
        listener->close();
    });
    sourceActivity->stop();
    replicaActivity->stop();
    sourceLoop.join();
    replicaLoop.join();
    members.reset();
    Kiv::VFPtrInterface::enableThreadSafePointers = false;
}

} // namespace
