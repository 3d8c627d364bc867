// TestSupport::onActivity: runs work on an activity's thread (the one in
// its run()) from another thread, and waits until it has run: how a test
// thread reaches the entities its activity owns.
//
//   std::thread loop([&] { activity->run(); });
//   TestSupport::onActivity(*activity, [&] { config->opModeIs(diagsMode); });
#pragma once

#include <Kiv/Activity.h>

#include <future>

namespace TestSupport {

template <class Work>
void onActivity(Kiv::Activity& activity, Work&& work) {
    std::promise<void> ran;
    activity.post([&] {
        work();
        ran.set_value();
    });
    ran.get_future().wait();
}

} // namespace TestSupport
