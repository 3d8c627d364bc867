#include <Kiv/Activity.h>
#include <Kiv/internal/ActivityImpl.h>

#include <asio/post.hpp>

namespace Kiv {

Ptr<Activity> Activity::ActivityIs() { return Ptr<Activity>(new Activity); }

Activity::Activity() : impl_(std::make_unique<Impl>()) {}

Activity::~Activity() {
    // Close what is still open, then let the aborted completions run so they
    // release what they hold before the loop goes.
    auto closers = std::move(impl_->closers);
    for (auto& [key, close] : closers) close();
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

std::size_t Activity::poll() {
    impl_->io.restart();
    return impl_->io.poll();
}

void Activity::post(std::function<void()> work) { asio::post(impl_->io, std::move(work)); }

void Activity::stop() { impl_->io.stop(); }

bool Activity::isStopped() const { return impl_->io.stopped(); }

} // namespace Kiv
