// bench::FloorNotifier: the least a notifier can do, the floor of the
// notification figures. It stores the value and calls every observer
// through a virtual call from a plain vector: no snapshot, no counted
// references, no error handling.
//
// It lives in the baselines library, as the peers' notifiers and the
// observers do (CountingObservers.h).
#pragma once

#include "BenchExport.h"

#include "values/OperationalMode.h"

#include <vector>

namespace bench {

class HWSB820_BENCH_EXPORT FloorObserver {
public:
    virtual ~FloorObserver();
    virtual void onOpMode() = 0;
};

class HWSB820_BENCH_EXPORT FloorNotifier {
public:
    std::vector<FloorObserver*> observers;
    void opModeIs(Hardware::Sb820::OperationalMode mode);

private:
    Hardware::Sb820::OperationalMode mode_ = Hardware::Sb820::normalMode;
};

} // namespace bench
