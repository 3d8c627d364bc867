// bench::SigcNotifier: the libsigc++ 3 peer, a sigc::signal<void()>, one
// slot per observer (sigc::mem_fun of the observer's member function),
// emitted from the baselines library like the floor.
#pragma once

#include "BenchExport.h"
#include "CountingObservers.h"

#include "values/OperationalMode.h"

#include <sigc++/sigc++.h>

namespace bench {

class HWSB820_BENCH_EXPORT SigcNotifier {
public:
    SigcNotifier();
    ~SigcNotifier();
    sigc::signal<void()> changed;
    // Connects a slot that calls slot.onOpMode(), made here like the
    // emission, so that it calls within the library.
    void connect(CountingSlot& slot);
    void opModeIs(Hardware::Sb820::OperationalMode mode);

private:
    Hardware::Sb820::OperationalMode mode_ = Hardware::Sb820::normalMode;
};

} // namespace bench
