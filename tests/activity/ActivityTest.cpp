// The activity loop: timers once and repeating, cancelled by hand or by
// dropping their handle, the loop waited on with a limit, and signals
// delivered on the loop's thread. Every wait is bounded by the loop itself
// (runUntil), never by sleeping.
#include <Kiv/Activity.h>
#include <Kiv/Exception.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kiv::Activity;
// Upper bound for waits that should succeed; runUntil returns as soon as its condition holds, so a
// passing wait does not last this long.
constexpr auto limit = 10s;

TEST(ActivityTimer, RunsOnceAfterItsDelayAndInDueOrder) {
    Kiv::Ptr<Activity> activity = Activity::ActivityIs();
    std::vector<int> order;
    Activity::Clock::time_point const start = Activity::now();
    Activity::Clock::time_point ranAt{};
    // The longer timer is made first, so the order {1, 2} can come only from the due times and not
    // from the order of creation.
    auto late = activity->timerIs(30ms, [&] {
        order.push_back(2);
        ranAt = Activity::now();
    });
    auto early = activity->timerIs(5ms, [&] { order.push_back(1); });
    EXPECT_TRUE(late->isPending());
    ASSERT_TRUE(activity->runUntil([&] { return order.size() == 2; }, limit));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Only the lower bound is checked, since a busy machine may run the timer late.
    EXPECT_GE(ranAt - start, 30ms);
    EXPECT_FALSE(late->isPending());
    // False is the pass here: 50ms is longer than either delay, so a timer that repeated would
    // have added a third entry.
    EXPECT_FALSE(activity->runUntil([&] { return order.size() > 2; }, 50ms)) << "a one-shot timer ran again";
}

TEST(ActivityTimer, RepeatsUntilCancelledFromItsOwnWork) {
    Kiv::Ptr<Activity> activity = Activity::ActivityIs();
    int runs = 0;
    // Declared ahead of its assignment so that the work can capture it and cancel its own timer.
    Kiv::Ptr<Activity::Timer> tick;
    tick = activity->repeatingTimerIs(2ms, [&] {
        if (++runs == 3) tick->cancel();
    });
    ASSERT_TRUE(activity->runUntil([&] { return runs == 3; }, limit));
    EXPECT_FALSE(tick->isPending());
    // Room for about fifteen more periods of 2ms, had the cancel not held.
    EXPECT_FALSE(activity->runUntil([&] { return runs > 3; }, 30ms));
    // The next run raises runs from 3 to 4, which misses the == 3 test, so the work does not
    // cancel again and the timer stays pending.
    tick->restartIs(1ms);
    ASSERT_TRUE(activity->runUntil([&] { return runs == 4; }, limit));
    EXPECT_TRUE(tick->isPending()) << "a restarted repeating timer repeats";
}

TEST(ActivityTimer, DroppingTheHandleCancelsAndADueTimerCancelledDoesNotRun) {
    Kiv::Ptr<Activity> activity = Activity::ActivityIs();
    bool dropped = false, cancelled = false, witness = false;
    activity->timerIs(1ms, [&] { dropped = true; });   // handle dropped at once
    auto due = activity->timerIs(1ms, [&] { cancelled = true; });
    // Due well after the two 1ms timers, so once it has run, their silence means they were
    // cancelled and not merely late.
    auto other = activity->timerIs(20ms, [&] { witness = true; });
    // Both short timers are due before the loop runs; one is cancelled now.
    std::this_thread::sleep_for(5ms);
    due->cancel();
    ASSERT_TRUE(activity->runUntil([&] { return witness; }, limit));
    EXPECT_FALSE(dropped);
    EXPECT_FALSE(cancelled);
}

TEST(ActivityTimer, RefusesWorkThatIsNotThereAndAPeriodOfZero) {
    Kiv::Ptr<Activity> activity = Activity::ActivityIs();
    // Both refusals must come from the call that makes the timer, so the loop is never run here.
    EXPECT_THROW(activity->timerIs(1ms, nullptr), Kiv::RangeException);
    EXPECT_THROW(activity->repeatingTimerIs(0ms, [] {}), Kiv::RangeException);
}

TEST(ActivityTimer, AHandleThatOutlivesItsActivityFiresNothing) {
    Kiv::Ptr<Activity::Timer> kept;
    bool ran = false;
    {
        Kiv::Ptr<Activity> activity = Activity::ActivityIs();
        // The loop never runs in this scope; the activity goes away with the timer still armed and
        // its handle held outside.
        kept = activity->repeatingTimerIs(1ms, [&] { ran = true; });
    }
    EXPECT_FALSE(kept->isPending());
    kept->restartIs(1ms);   // harmless: there is no loop to run it
    kept->cancel();
    EXPECT_FALSE(ran);
}

TEST(ActivityLoop, RunUntilEndsAtItsLimitAtStopAndWhenDone) {
    Kiv::Ptr<Activity> activity = Activity::ActivityIs();
    Activity::Clock::time_point const start = Activity::now();
    EXPECT_FALSE(activity->runUntil([] { return false; }, 20ms));
    EXPECT_GE(Activity::now() - start, 20ms);

    // Posted rather than called, so that the stop happens inside the loop that follows.
    activity->post([&] { activity->stop(); });
    EXPECT_FALSE(activity->runUntil([] { return false; }, limit));

    // Also shows that an earlier stop() does not keep the loop from running again.
    bool posted = false;
    // The post may land before or after the loop starts, and must be run in both cases. The flag
    // is written and read on the loop's thread, so it needs no lock.
    std::thread other([&] { activity->post([&] { posted = true; }); });
    EXPECT_TRUE(activity->runUntil([&] { return posted; }, limit));
    other.join();
}

TEST(ActivitySignals, ArriveOnTheLoopAndStopOnSignalsEndsRun) {
    Kiv::Ptr<Activity> activity = Activity::ActivityIs();
    std::vector<int> seen;
    // Must come before the raises: the default action of SIGUSR1 and SIGUSR2 ends the process.
    activity->signalReactorIs({SIGUSR1, SIGUSR2}, [&](int s) { seen.push_back(s); });
    std::raise(SIGUSR1);
    std::raise(SIGUSR2);
    ASSERT_TRUE(activity->runUntil([&] { return seen.size() == 2; }, limit));
    EXPECT_EQ(seen, (std::vector<int>{SIGUSR1, SIGUSR2}));

    // Given back: the process's default handling is in force again.
    activity->signalReactorIs({SIGUSR1, SIGUSR2}, nullptr);
    struct sigaction now {};
    // A null new action only queries the handler in force and changes nothing.
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);

    activity->stopOnSignals();
    // SIGTERM may arrive before this thread has entered run(); the stop must hold then too, or the
    // join would hang.
    std::thread loop([&] { activity->run(); });
    ::kill(::getpid(), SIGTERM);
    loop.join();   // run() returned: the signal stopped it
    EXPECT_TRUE(activity->isStopped());
}

} // namespace
