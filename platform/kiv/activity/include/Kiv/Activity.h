// Kiv::Activity: the activity thread of a process, an event loop that runs
// posted work, timers, signals and socket completions one at a time on the
// thread that calls run(). Everything an activity serves (entities,
// observers, state adapters, connections, timers) is used on that thread
// only; post() is the one call that is safe from any thread.
//
// Guarantees:
//   - the loop sleeps while nothing is ready: it wakes for posted work, a
//     timer that is due, a signal it handles or a socket that is ready, and
//     for nothing else (no polling);
//   - a timer runs its work on the loop's thread, once (timerIs) or every
//     period (repeatingTimerIs), measured on the loop's steady clock; a
//     repeating timer keeps its period from the time it was due, not from
//     when its work ended, and never runs twice to catch up;
//   - a timer is cancelled by cancel() and when its last handle goes: the
//     handle is the owner, so an object that keeps its timers as members
//     never hears from one after it is gone;
//   - a signal named in signalReactorIs is taken from the process's default
//     handling and delivered on the loop's thread as a call of the reactor
//     with its number, as often as it arrives; stopOnSignals() is the usual
//     choice of a program (SIGINT and SIGTERM end run()).
//
//   - while run() runs, the activity is the process's home of last
//     releases: an object whose last reference another thread drops (with
//     thread-safe pointers on) is finished here, on the activity's thread
//     (PtrInterface.h).
//
// Ownership: the activity owns its loop. Connections and timers made on it
// register with it; when the activity goes it closes them and lets their
// pending completions finish, so one held longer reads, sends and fires
// nothing.
//
// WARNING: make, use and drop timers, connections and signal reactors on
// the activity's thread (before run() starts, or from its work).
//
//   auto activity = Kiv::Activity::ActivityIs();
//   activity->stopOnSignals();
//   auto tick = activity->repeatingTimerIs(std::chrono::seconds(1), [] { /* every second */ });
//   std::thread t([&] { activity->run(); });
//   activity->post([] { /* on the activity thread */ });
//   activity->stop();
//   t.join();
#pragma once

#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>

namespace Kiv {

class KIV_EXPORT Activity : public PtrInterface {
public:
    class Impl;
    class Timer;
    using Clock = std::chrono::steady_clock;

    static Ptr<Activity> ActivityIs();
    ~Activity() override;

    // Runs until stop(), sleeping while there is nothing to do.
    void run();
    // Runs until `done()` answers true (asked before each wait), stop() is
    // called or `limit` has passed, sleeping while nothing is ready; true
    // when `done()` ended it.
    bool runUntil(std::function<bool()> const& done, Clock::duration limit);
    // Runs what is ready now, without waiting; returns how much ran.
    std::size_t poll();
    void post(std::function<void()> work);
    void stop();
    bool isStopped() const;

    // The loop's clock.
    static Clock::time_point now() { return Clock::now(); }

    // Runs `work` once, `after` from now. The handle owns the timer.
    Ptr<Timer> timerIs(Clock::duration after, std::function<void()> work);
    // Runs `work` every `period` (> 0), the first time one period from now.
    Ptr<Timer> repeatingTimerIs(Clock::duration period, std::function<void()> work);

    // Calls `reactor(signal)` on the loop's thread for each of `signals`
    // that arrives; an empty reactor gives those signals back to the
    // process's default handling. A signal belongs to one reactor: naming it
    // again moves it.
    void signalReactorIs(std::initializer_list<int> signals, std::function<void(int)> reactor);
    // SIGINT and SIGTERM stop the loop (run() returns).
    void stopOnSignals();

    Impl& impl() const { return *impl_; }

private:
    Activity();
    std::unique_ptr<Impl> impl_;
};

// A timer of an activity: cancelled by cancel() or when its last handle
// goes. Made by Activity::timerIs and repeatingTimerIs.
class KIV_EXPORT Activity::Timer : public PtrInterface {
public:
    class Impl;
    ~Timer() override;

    // True while the timer will still run its work (a repeating one until
    // cancelled; a one-shot one until it ran).
    bool isPending() const;
    // Stops it for good; the work is not run again, even if it was due.
    void cancel();
    // Runs it (again) `after` from now, one-shot or at the start of its
    // period as it was made.
    void restartIs(Clock::duration after);

private:
    friend class Activity;
    explicit Timer(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

} // namespace Kiv
