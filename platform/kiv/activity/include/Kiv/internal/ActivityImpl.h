// The loop behind Kiv::Activity, for the platform's own transports. Not
// installed: it names Asio, which stays inside the platform's sources.
#pragma once

#include <Kiv/Activity.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

namespace Kiv {

// The activity as the home of last releases made on other threads (see
// PtrInterface.h): the reference taken is dropped by posted work, or with
// that work if the loop goes before it runs.
class ActivityLastReleaseHome final : public LastReleaseHome {
public:
    explicit ActivityLastReleaseHome(asio::io_context& io) : io_(io) {}
    void lastReleaseIs(PtrInterface const* object) override {
        object->newRef();
        try {
            asio::post(io_, Release(object));
        } catch (...) {
            // Not queued: the handler let go of the object already.
        }
    }
private:
    // Owns one reference; drops it when run, or when destroyed unrun.
    class Release {
    public:
        explicit Release(PtrInterface const* object) : object_(object) {}
        Release(Release&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
        Release& operator=(Release&&) = delete;
        ~Release() {
            if (object_) object_->deleteRef();
        }
        void operator()() {
            if (PtrInterface const* o = std::exchange(object_, nullptr)) o->deleteRef();
        }
    private:
        PtrInterface const* object_;
    };
    asio::io_context& io_;
};

class Activity::Impl {
public:
    // One thread runs the loop and uses its sockets and timers; post() may
    // come from any. The hint lets completions made on that thread queue
    // without waking the loop, and leaves out the reactor's per-socket lock,
    // which guards nothing when only the loop's thread starts and
    // completes socket operations; the queue's lock stays for post().
    asio::io_context io{ASIO_CONCURRENCY_HINT_UNSAFE_IO};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    // Transports and timers close here when the activity goes.
    std::unordered_map<void const*, std::function<void()>> closers;
    ActivityLastReleaseHome home{io};
    // The signals handled on the loop, made on first use; declared after the
    // loop so that it goes first.
    std::optional<asio::signal_set> signals;
    std::unordered_map<int, std::function<void(int)>> signalReactors;
    bool signalWaiting = false;
};

} // namespace Kiv
