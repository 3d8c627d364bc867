// LoopThread: an activity loop run by a thread of its own, for a program
// whose main thread does something else meanwhile (narrates, waits for a
// child process). What the loop serves belongs to that thread: main hands
// it work with onLoop, which waits for the result; main lets go of what
// the loop used only after the loop thread has ended (destroy the
// LoopThread first).
//
//   LoopThread loop;
//   auto server = loop.onLoop([&] { return Hardware::Sb820::ConfigServer::ConfigServerIs(loop.activity, config); });
#pragma once

#include <Kiv/Activity.h>

#include <future>
#include <thread>
#include <utility>

class LoopThread {
public:
    LoopThread() : thread_([a = activity] { a->run(); }) {}
    ~LoopThread() {
        activity->stop();
        thread_.join();
    }
    LoopThread(LoopThread const&) = delete;
    LoopThread& operator=(LoopThread const&) = delete;

    // Runs f on the loop's thread and returns what it returned (or throws
    // what it threw).
    template <class F>
    auto onLoop(F f) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        activity->post([&task] { task(); });
        return result.get();
    }

    Kiv::Ptr<Kiv::Activity> const activity = Kiv::Activity::ActivityIs();

private:
    std::thread thread_;
};
