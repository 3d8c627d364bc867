#include "Loop.h"

#include <Kiv/PtrInterface.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hwsb820py {

namespace {

// Made on first use and kept for the process: a Kiv::Ptr or a std::thread
// destroyed after the interpreter has finalised would touch what is gone.
struct State {
    Kiv::Ptr<Kiv::Activity> activity;
    std::thread thread;
    std::thread::id loopThread;
    std::atomic<bool> running{false};
    bool forked = false;   // this is a child forked from a process whose loop ran
    std::map<void const*, std::function<void()>> closers;   // the loop thread's
};
State& state() {
    static auto* s = new State();
    return *s;
}

// The loop thread: a Python thread state of its own for as long as it runs,
// the GIL taken only by the work that needs it.
void loopBody(State& s) {
    PyGILState_STATE const gil = PyGILState_Ensure();
    PyThreadState* const thread = PyEval_SaveThread();
    s.activity->run();
    PyEval_RestoreThread(thread);
    PyGILState_Release(gil);
}

void started(State& s) {
    Kiv::VFPtrInterface::enableThreadSafePointers = true;
    s.activity = Kiv::Activity::ActivityIs();
    // The thread is made with every signal blocked and keeps them blocked.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        s.thread = std::thread(loopBody, std::ref(s));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    s.loopThread = s.thread.get_id();
    s.running.store(true, std::memory_order_release);
}

} // namespace

Kiv::Ptr<Kiv::Activity> const& Loop::activity() {
    State& s = state();
    if (!s.running.load(std::memory_order_acquire) && !s.activity) started(s);
    return s.activity;
}

bool Loop::elsewhere() {
    State& s = state();
    return s.running.load(std::memory_order_acquire) && std::this_thread::get_id() != s.loopThread;
}

namespace {

// Runs `work` on the loop, `hops` turns of its queue from now, and waits
// for it with the GIL released.
void ranThere(std::function<void()> const& work, int hops) {
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
    } pending;
    if (state().forked)
        throw std::runtime_error("hwsb820 cannot be used in a process forked from one whose loop thread runs (it "
                                 "is not in the child): use it in the parent, or start children with spawn");
    Kiv::Ptr<Kiv::Activity> const& activity = state().activity;
    std::function<void()> step = [&work, &pending] {
        {
            py::gil_scoped_acquire gil;
            try {
                work();
            } catch (...) {
                pending.error = std::current_exception();
            }
        }
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.finished = true;
        pending.done.notify_one();
    };
    // Each hop goes to the back of the queue: what the earlier work posts runs first.
    for (int i = 0; i < hops; ++i) step = [activity = activity.ptr(), next = std::move(step)] { activity->post(next); };
    activity->post(step);
    {
        py::gil_scoped_release released;
        std::unique_lock<std::mutex> lock(pending.mutex);
        pending.done.wait(lock, [&] { return pending.finished; });
    }
    if (pending.error) std::rethrow_exception(pending.error);
}

} // namespace

void Loop::runThere(std::function<void()> const& work) { ranThere(work, 0); }

void Loop::runThereSettled(std::function<void()> const& work) { ranThere(work, 8); }

void Loop::post(std::function<void()> work) {
    State& s = state();
    if (s.forked) {
        // What the parent's loop owns is not this process's to end (a
        // server's socket stays the parent's): it is kept as it is.
        new std::function<void()>(std::move(work));
        return;
    }
    if (!s.running.load(std::memory_order_acquire)) {
        work();
        return;
    }
    s.activity->post([w = std::move(work)]() mutable {
        py::gil_scoped_acquire gil;
        // What the work holds goes with the GIL held.
        std::function<void()> mine;
        mine.swap(w);
        try {
            mine();
        } catch (py::error_already_set& e) {
            e.discard_as_unraisable("hwsb820: work posted to the loop");
        } catch (std::exception const& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
            PyErr_WriteUnraisable(nullptr);
        }
    });
}

void Loop::closerIs(void const* key, std::function<void()> close) { state().closers[key] = std::move(close); }
void Loop::closerDel(void const* key) { state().closers.erase(key); }

void Loop::forkedChild() {
    State& s = state();
    if (s.running.load(std::memory_order_acquire)) s.forked = true;
}

void Loop::stop() {
    State& s = state();
    if (!s.running.load(std::memory_order_acquire) || s.forked) return;
    runThere([&s] {
        auto closers = std::move(s.closers);
        for (auto& [key, close] : closers) close();
    });
    s.activity->stop();
    {
        py::gil_scoped_release released;
        s.thread.join();
    }
    s.running.store(false, std::memory_order_release);
}

} // namespace hwsb820py
