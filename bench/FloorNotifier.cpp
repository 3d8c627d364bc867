/*
 * Delivers mode changes synchronously, in vector order.
 */
#include "FloorNotifier.h"

namespace bench {

FloorObserver::~FloorObserver() = default;

void FloorNotifier::opModeIs(Hardware::Sb820::OperationalMode mode) {
    // A first normalMode call announces nothing.
    if (mode == mode_) return;
    mode_ = mode;
    for (FloorObserver* o : observers) o->onOpMode();
}

} // namespace bench
