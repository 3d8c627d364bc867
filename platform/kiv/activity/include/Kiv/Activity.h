// Kiv::Activity: the activity thread of a process, an event loop that runs
// posted work and socket completions one at a time on the thread that calls
// run(). Everything an activity serves (entities, observers, state adapters,
// connections) is used on that thread only; post() is the one call that is
// safe from any thread.
//
// While run() runs, the activity is the process's home of last releases:
// an object whose last reference another thread drops (with thread-safe
// pointers on) is finished here, on the activity's thread (PtrInterface.h).
//
// Ownership: the activity owns its loop. Connections made on it register
// with it; when the activity goes it closes them and lets their pending
// completions finish, so a connection held longer reads and sends nothing.
//
//   auto activity = Kiv::Activity::ActivityIs();
//   std::thread t([&] { activity->run(); });
//   activity->post([] { /* on the activity thread */ });
//   activity->stop();
//   t.join();
#pragma once

#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>

#include <functional>
#include <memory>

namespace Kiv {

class KIV_EXPORT Activity : public PtrInterface {
public:
    class Impl;

    static Ptr<Activity> ActivityIs();
    ~Activity() override;

    // Runs until stop(), even while there is nothing to do.
    void run();
    // Runs what is ready now, without waiting; returns how much ran.
    std::size_t poll();
    void post(std::function<void()> work);
    void stop();
    bool isStopped() const;

    Impl& impl() const { return *impl_; }

private:
    Activity();
    std::unique_ptr<Impl> impl_;
};

} // namespace Kiv
