// bench::Signals2Notifier: the Boost.Signals2 peer, a signal<void()> with
// its default mutex, one slot per observer (a lambda calling the
// observer's member function), emitted from the baselines library like
// the floor.
#pragma once

#include "BenchExport.h"
#include "CountingObservers.h"

#include "values/OperationalMode.h"

#include <boost/signals2/signal.hpp>

namespace bench {

class HWSB820_BENCH_EXPORT Signals2Notifier {
public:
    Signals2Notifier();
    ~Signals2Notifier();
    boost::signals2::signal<void()> changed;
    // Connects a slot that calls slot.onOpMode(), made here like the
    // emission, so that it calls within the library.
    void connect(CountingSlot& slot);
    void opModeIs(Hardware::Sb820::OperationalMode mode);

private:
    Hardware::Sb820::OperationalMode mode_ = Hardware::Sb820::normalMode;
};

} // namespace bench
