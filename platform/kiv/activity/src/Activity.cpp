#include <Kiv/Activity.h>
#include <Kiv/internal/ActivityImpl.h>

#include <Kiv/Exception.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <csignal>
#include <cstdint>
#include <utility>

namespace Kiv {

// ---- Activity

Ptr<Activity> Activity::ActivityIs() { return Ptr<Activity>(new Activity); }

Activity::Activity() : impl_(std::make_unique<Impl>()) {}

Activity::~Activity() {
    // Close what is still open, then let the aborted completions run so they
    // release what they hold before the loop goes.
    auto closers = std::move(impl_->closers);
    for (auto& [key, close] : closers) close();
    if (impl_->signals) {
        asio::error_code ignored;
        impl_->signals->clear(ignored);   // the process's default handling again
        impl_->signals->cancel(ignored);
    }
    impl_->work.reset();
    impl_->io.restart();
    impl_->io.poll();
}

void Activity::run() {
    // While it runs, the loop's thread finishes the last releases of other
    // threads (the first activity to run, when several do).
    struct HomeScope {
        LastReleaseHome* home;
        bool registered;
        explicit HomeScope(LastReleaseHome* h) : home(h), registered(lastReleaseHomeIs(h)) {}
        ~HomeScope() {
            if (registered) lastReleaseHomeDel(home);
        }
    } scope(&impl_->home);
    impl_->io.restart();
    impl_->io.run();
}

bool Activity::runUntil(std::function<bool()> const& done, Clock::duration limit) {
    Clock::time_point const end = Clock::now() + limit;
    impl_->io.restart();
    // A turn reads the clock once and takes the loop's lock only to run;
    // nothing run means the limit passed or stop() was called.
    while (!done())
        if (impl_->io.run_one_until(end) == 0) return done();
    return true;
}

std::size_t Activity::poll() {
    impl_->io.restart();
    return impl_->io.poll();
}

void Activity::post(std::function<void()> work) { asio::post(impl_->io, std::move(work)); }

void Activity::stop() { impl_->io.stop(); }

bool Activity::isStopped() const { return impl_->io.stopped(); }

// ---- signals

namespace {

void awaitSignal(Activity::Impl& impl) {
    if (impl.signalWaiting || !impl.signals || impl.signalReactors.empty()) return;
    impl.signalWaiting = true;
    impl.signals->async_wait([&impl](asio::error_code ec, int signal) {
        impl.signalWaiting = false;
        if (ec) return;   // cancelled: the activity goes
        auto it = impl.signalReactors.find(signal);
        std::function<void(int)> reactor = it == impl.signalReactors.end() ? nullptr : it->second;
        awaitSignal(impl);   // armed again first: the reactor may throw or name other signals
        if (reactor) reactor(signal);
    });
}

} // namespace

void Activity::signalReactorIs(std::initializer_list<int> signals, std::function<void(int)> reactor) {
    Impl& impl = *impl_;
    if (!impl.signals) impl.signals.emplace(impl.io);
    for (int s : signals) {
        asio::error_code ec;
        if (reactor) {
            impl.signals->add(s, ec);
            if (ec) throwRangeException("cannot handle signal " + String8(std::to_string(s)) + ": " + String8(ec.message()));
            impl.signalReactors[s] = reactor;
        } else if (impl.signalReactors.erase(s) != 0) {
            impl.signals->remove(s, ec);
        }
    }
    awaitSignal(impl);
}

void Activity::stopOnSignals() {
    signalReactorIs({SIGINT, SIGTERM}, [this](int) { stop(); });
}

// ---- timers

class Activity::Timer::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(Activity::Impl& activity, Clock::duration period, std::function<void()> work)
        : activity_(&activity), timer_(std::in_place, activity.io), period_(period), work_(std::move(work)) {
        activity.closers[this] = [this] {
            pending_ = false;
            timer_.reset();
            activity_ = nullptr;
        };
    }
    ~Impl() {
        if (activity_) activity_->closers.erase(this);
    }
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;

    bool isPending() const { return pending_; }

    void armed(Clock::time_point due) {
        if (!timer_) return;
        due_ = due;
        pending_ = true;
        std::uint64_t const generation = ++generation_;
        timer_->expires_at(due);
        timer_->async_wait([weak = weak_from_this(), generation](asio::error_code ec) {
            std::shared_ptr<Impl> self = weak.lock();
            if (ec || !self || generation != self->generation_ || !self->pending_) return;
            self->fired();
        });
    }

    void cancel() {
        pending_ = false;
        ++generation_;   // a completion already queued finds itself stale
        if (timer_) timer_->cancel();
    }

    Clock::duration period() const { return period_; }

private:
    void fired() {
        if (period_ > Clock::duration::zero()) {
            // The next due time keeps the period; one missed is skipped, not run late.
            Clock::time_point next = due_ + period_;
            Clock::time_point const now = Clock::now();
            if (next <= now) next = now + period_;
            armed(next);
        } else {
            pending_ = false;
        }
        // The work may cancel, restart or drop the timer: `self` in the
        // completion keeps this alive for the call.
        std::function<void()> work = work_;
        work();
    }

    Activity::Impl* activity_;
    std::optional<asio::steady_timer> timer_;
    Clock::duration period_;
    std::function<void()> work_;
    Clock::time_point due_{};
    std::uint64_t generation_ = 0;
    bool pending_ = false;
};

Activity::Timer::Timer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Activity::Timer::~Timer() { impl_->cancel(); }

bool Activity::Timer::isPending() const { return impl_->isPending(); }

void Activity::Timer::cancel() { impl_->cancel(); }

void Activity::Timer::restartIs(Clock::duration after) {
    impl_->cancel();
    impl_->armed(Clock::now() + after);
}

Ptr<Activity::Timer> Activity::timerIs(Clock::duration after, std::function<void()> work) {
    if (!work) throwRangeException("null ValidPtr");
    auto impl = std::make_shared<Timer::Impl>(*impl_, Clock::duration::zero(), std::move(work));
    impl->armed(Clock::now() + after);
    return Ptr<Timer>(new Timer(std::move(impl)));
}

Ptr<Activity::Timer> Activity::repeatingTimerIs(Clock::duration period, std::function<void()> work) {
    if (!work) throwRangeException("null ValidPtr");
    if (period <= Clock::duration::zero())
        throwRangeException("a repeating timer needs a period above zero, not " +
                            String8(std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(period).count())) +
                            " ns");
    auto impl = std::make_shared<Timer::Impl>(*impl_, period, std::move(work));
    impl->armed(Clock::now() + period);
    return Ptr<Timer>(new Timer(std::move(impl)));
}

} // namespace Kiv
