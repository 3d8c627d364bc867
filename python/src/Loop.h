// hwsb820py::Loop: the package's activity loop, and the one rule of who
// touches entities.
//
// Until the first Server or Replica is made, the thread that calls owns the
// entities, as in local use: every call runs on it directly, at the cost of
// one test. Making the first Server or Replica starts the loop: a thread of
// its own runs one Kiv::Activity (sockets, timers) and owns every entity,
// observer and connection from then on, those made earlier included. A call
// from any other thread is run there (onLoop): the caller posts it and
// waits with the GIL released, the loop thread runs it holding the GIL, so
// conversions and Python callbacks run on it as they would anywhere. A
// release from a deallocator is posted and not waited for (releaseOnLoop);
// releases posted from one thread happen in the order posted, before any
// call that thread makes later.
//
// Counted references turn thread-safe when the loop starts
// (Kiv::VFPtrInterface::enableThreadSafePointers), so a Kiv::Ptr may be
// copied or moved on either side; what an entity holds is only ever read
// or changed on the loop thread.
//
// The loop thread blocks every signal: a Ctrl-C always reaches a Python
// thread (the main one), never the loop. At exit (atexit) the loop closes
// what it serves, ends, and calls run on the calling thread again. A child
// forked meanwhile has no loop thread: its calls are refused.
//
// WARNING: every function here is called with the GIL held.
//
//   .def("read", onLoopCall([](py::handle self) { return read(self); }))
//   releaseOnLoop(std::move(ptr));   // from a tp_dealloc
#pragma once

#include <Kiv/Activity.h>
#include <Kiv/Ptr.h>

#include <pybind11/pybind11.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace hwsb820py {

namespace py = pybind11;

class Loop {
public:
    // The activity, starting the loop on first use.
    static Kiv::Ptr<Kiv::Activity> const& activity();
    // True when the loop runs and this is not its thread: entities may not
    // be touched here.
    static bool elsewhere();
    // Runs `work` on the loop thread, holding the GIL there, and waits for
    // it with the GIL released; what it throws is thrown here.
    static void runThere(std::function<void()> const& work);
    // runThere, once the work posted before this call has run, and the work
    // that posts in turn, a few rounds deep (a connection's parts are let go
    // of a turn or two after it closes).
    static void runThereSettled(std::function<void()> const& work);
    // Runs `work` on the loop thread later, holding the GIL, and does not
    // wait (on the loop thread too: after what runs now); without a loop it
    // runs now. What it throws goes to sys.unraisablehook.
    static void post(std::function<void()> work);
    // Closes what the loop serves when the package ends; set and dropped on
    // the loop thread.
    static void closerIs(void const* key, std::function<void()> close);
    static void closerDel(void const* key);
    // Closes what it serves, ends the loop and joins its thread (atexit).
    static void stop();
    // In a child forked while the loop ran (os.register_at_fork): the loop
    // thread is not there, so calls that need it are refused with a clear
    // error instead of waiting for ever, and what the parent's loop owns is
    // never ended here.
    static void forkedChild();
};

// Runs `f` where entities may be touched: here, or on the loop thread.
template <class F>
std::invoke_result_t<F&> onLoop(F&& f) {
    using R = std::invoke_result_t<F&>;
    if (!Loop::elsewhere()) return f();
    if constexpr (std::is_void_v<R>) {
        Loop::runThere([&] { f(); });
    } else {
        std::optional<R> result;
        Loop::runThere([&] { result.emplace(f()); });
        return std::move(*result);
    }
}

// onLoop, after the releases asked for before (Loop::runThereSettled).
template <class F>
std::invoke_result_t<F&> onLoopSettled(F&& f) {
    using R = std::invoke_result_t<F&>;
    if (!Loop::elsewhere()) return f();
    std::optional<R> result;
    Loop::runThereSettled([&] { result.emplace(f()); });
    return std::move(*result);
}

// A function for pybind11 with the signature of `f` that runs `f` through
// onLoop: its arguments are converted here, its body runs on the loop.
template <class F, class R, class... A>
auto onLoopCall(F f, R (F::*)(A...) const) {
    return [f = std::move(f)](A... a) -> R { return onLoop([&]() -> R { return f(std::forward<A>(a)...); }); };
}
template <class F>
auto onLoopCall(F f) {
    return onLoopCall(std::move(f), &F::operator());
}
template <class R, class... A>
auto onLoopCall(R (*f)(A...)) {
    return [f](A... a) -> R { return onLoop([&]() -> R { return f(std::forward<A>(a)...); }); };
}
template <class C, class R, class... A>
auto onLoopCall(R (C::*f)(A...) const) {
    return [f](C const& self, A... a) -> R { return onLoop([&]() -> R { return (self.*f)(std::forward<A>(a)...); }); };
}

// Lets go of a counted reference where entities may be touched: now, or
// posted to the loop (the last reference to an entity ends it, and its end
// is announced).
template <class T>
void releaseOnLoop(Kiv::Ptr<T>&& p) {
    if (!p) return;
    if (!Loop::elsewhere()) {
        p = nullptr;
        return;
    }
    Loop::post([held = std::move(p)]() mutable { held = nullptr; });
}

// Closes a server or client the package made (with its closer `key`) and
// lets go of it on the loop, after what runs there now: it may be what told
// the caller to let go.
template <class T>
void closeOnLoop(void const* key, Kiv::Ptr<T>&& p) {
    Loop::post([key, held = std::move(p)]() mutable {
        Loop::closerDel(key);
        if (held) held->close();
        held = nullptr;
    });
}

} // namespace hwsb820py
