// Replication on its activity thread over a real socket while other threads
// do what the README's thread contract allows them: hold counted references
// to entities of the source and of the replica, read their const state, and
// drop references, the last one among them (an entity deleted by the
// activity meanwhile dies on the thread that lets it go). Run under the tsan
// preset, a race is a report; at the end the replica equals its source.
#include "tests/receiving/RandomChanges.h"
#include "tests/support/TreeDump.h"
#include "support/OnActivity.h"

#include <HwSb820>

#include <Kiv/Activity.h>
#include <Kiv/SocketConnection.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace Hardware::Sb820;

class ReplicationThreads : public testing::Test {
protected:
    void SetUp() override { Kiv::VFPtrInterface::enableThreadSafePointers = true; }
    void TearDown() override { Kiv::VFPtrInterface::enableThreadSafePointers = false; }
};

using TestSupport::onActivity;

// Counted references handed from the activity thread to the others: the
// one place that takes a lock is this test's own hand-off.
class Handoff {
public:
    void put(Kiv::Ptr<Kiv::Entity> e) {
        std::lock_guard lock(m_);
        refs_.push_back(std::move(e));
    }
    Kiv::Ptr<Kiv::Entity> take() {
        std::lock_guard lock(m_);
        if (refs_.empty()) return nullptr;
        Kiv::Ptr<Kiv::Entity> e = std::move(refs_.back());
        refs_.pop_back();
        return e;
    }
    void clear() {
        std::lock_guard lock(m_);
        refs_.clear();
    }
private:
    std::mutex m_;
    std::vector<Kiv::Ptr<Kiv::Entity>> refs_;
};

// Tells when the replica has the configReady value the test waits for.
class ReadyWatch : public Sb820Config::NotifieeConst {
public:
    bool wanted = false;
    std::promise<void> reached;
    void onConfigReady() override {
        auto const* c = dynamic_cast<Sb820Config const*>(notifierRaw());
        if (c && c->configReady() == wanted && !done_) {
            done_ = true;
            reached.set_value();
        }
    }
private:
    bool done_ = false;
};

// An object that notes the thread its last release is finished on.
class Noting : public Kiv::PtrInterface {
public:
    explicit Noting(std::promise<std::thread::id>& finished) : finished_(finished) {}
    void zeroReferencesIs(bool zero) override {
        if (zero) finished_.set_value(std::this_thread::get_id());
    }
private:
    std::promise<std::thread::id>& finished_;
};

TEST_F(ReplicationThreads, ALastReleaseOnAnotherThreadIsFinishedOnTheRunningActivity) {
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    std::promise<std::thread::id> loopThread, finished;
    activity->post([&] { loopThread.set_value(std::this_thread::get_id()); });
    std::thread loop([&] { activity->run(); });
    std::thread::id const home = loopThread.get_future().get();
    Kiv::Ptr<Kiv::PtrInterface> object(new Noting(finished));
    std::thread other([&] { object = nullptr; });   // the last reference, dropped there
    other.join();
    EXPECT_EQ(finished.get_future().get(), home);
    activity->stop();
    loop.join();

    // With no activity running, a last release finishes where it is made.
    std::promise<std::thread::id> here;
    std::thread::id where;
    std::thread again([&] {
        Kiv::Ptr<Kiv::PtrInterface>(new Noting(here));
        where = std::this_thread::get_id();
    });
    again.join();
    EXPECT_EQ(here.get_future().get(), where);
}

TEST_F(ReplicationThreads, OtherThreadsHoldReadAndDropReferencesWhileTheActivityReplicates) {
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    auto changes = std::make_unique<Sb820Test::RandomChanges>(*config, 5);
    changes->everyKind();
    std::unique_ptr<SourceLink> source;
    std::unique_ptr<ReplicaLink> replicaLink;
    Kiv::Ptr<Sb820Config> replica;
    // Made before the loop runs: the activity's thread is not running yet.
    Kiv::Ptr<Kiv::SocketListener> listener = Kiv::SocketListener::tcpListenerIs(
        activity, 0, Kiv::NboAttrLog::factory(),
        [&](Kiv::Ptr<Kiv::SocketConnection> const& c) { source = std::make_unique<SourceLink>(c, config); });
    replicaLink = std::make_unique<ReplicaLink>(
        Kiv::SocketConnection::tcpConnectionIs(activity, listener->port(), Kiv::NboAttrLog::factory()));
    replicaLink->syncedReactorIs([&] { replica = replicaLink->config(); });
    std::thread loop([&] { activity->run(); });

    Handoff handoff;
    std::atomic<bool> done{false};
    std::atomic<int> lastDrops{0}, reads{0}, wrong{0};
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back([&] {
            while (!done.load()) {
                Kiv::Ptr<Kiv::Entity> e = handoff.take();
                if (!e) {
                    std::this_thread::yield();
                    continue;
                }
                Kiv::Ptr<Kiv::Entity> copy = e;   // taken and dropped here
                // Const state that never changes once made: names, the
                // arguments a member was made from, lookups by id.
                if (copy->name().empty()) ++wrong;
                if (auto* g = dynamic_cast<Sb820Gpo const*>(copy.ptr()))
                    if (g->offset() > 2 && g->offset() != 3 && g->offset() != 8) ++wrong;
                if (Kiv::PtrInterface::kivObjectOfId(copy->kivObjectId()) != copy) ++wrong;
                ++reads;
                copy = nullptr;
                if (e->references() == 1) ++lastDrops;   // the activity let it go: it dies here
                e = nullptr;
            }
        });

    auto published = [&](Sb820Config const& c) {
        for (auto i = c.gpoIterConst(); i.ptr(); ++i) handoff.put(Kiv::Ptr<Kiv::Entity>(const_cast<Sb820Gpo*>(i.ptr())));
        for (auto i = c.ledBlockIterConst(); i.ptr(); ++i)
            handoff.put(Kiv::Ptr<Kiv::Entity>(const_cast<LedBlock*>(i.ptr())));
        for (auto i = c.tempSensorIterConst(); i.ptr(); ++i)
            handoff.put(Kiv::Ptr<Kiv::Entity>(const_cast<Sb820TempSensor*>(i.ptr())));
    };
    for (int step = 0; step < 300; ++step)
        onActivity(*activity, [&] {
            published(*config);
            if (replica) published(*replica);
            changes->step();
        });

    // The last change, watched on the replica: the ones before it came first.
    Kiv::Ptr<ReadyWatch> watch(new ReadyWatch);
    std::future<void> converged = watch->reached.get_future();
    onActivity(*activity, [&] {
        ASSERT_TRUE(replica);
        watch->wanted = !config->configReady();
        watch->isRegisteredNotifieeIs(true);
        watch->notifierIs(replica);
        config->configReadyIs(watch->wanted);
    });
    bool const arrived = converged.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    done = true;
    for (auto& t : others) t.join();
    handoff.clear();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(lastDrops.load(), 0) << "no entity's last reference was dropped off the activity thread";

    onActivity(*activity, [&] {
        Kiv::NboAttrLog::Demuxer const& d = replicaLink->demuxer();
        EXPECT_TRUE(arrived) << "the replica did not follow; open " << !replicaLink->connection()->isClosed()
                             << ", failed " << d.failedRecords() << " '" << d.lastError().str() << "'";
        EXPECT_EQ(TestSupport::treeDump(*replica), TestSupport::treeDump(*config));
        watch->notifierIs(nullptr);
        watch = nullptr;
        replicaLink.reset();
        source.reset();
        listener->close();
    });
    activity->stop();
    loop.join();
    changes.reset();
}

} // namespace
