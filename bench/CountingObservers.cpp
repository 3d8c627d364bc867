/*
 * Bumps a per-observer count on each callback; the out-of-line destructors anchor the vtables
 * here.
 */
#include "CountingObservers.h"

namespace bench {

CountingConfigObserver::~CountingConfigObserver() = default;
void CountingConfigObserver::onOpMode() { ++calls; }

CountingFloorObserver::~CountingFloorObserver() = default;
void CountingFloorObserver::onOpMode() { ++calls; }

} // namespace bench
