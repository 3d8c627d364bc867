// bench::Signals2Notifier: the Boost.Signals2 peer, a signal<void()> with
// one slot per observer (a lambda calling the observer's member function),
// emitted from the baselines library like the floor. Two variants:
//   Signals2Notifier          the signal's default mutex (thread-safe);
//   Signals2UnlockedNotifier  boost::signals2::dummy_mutex, single-threaded
//                             like the library's delivery by default.
#pragma once

#include "BenchExport.h"
#include "CountingObservers.h"

#include "values/OperationalMode.h"

#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/signal_type.hpp>

namespace bench {

using Signals2Signal = boost::signals2::signal<void()>;
using Signals2UnlockedSignal =
    boost::signals2::signal_type<void(), boost::signals2::keywords::mutex_type<boost::signals2::dummy_mutex>>::type;

class HWSB820_BENCH_EXPORT Signals2Notifier {
public:
    Signals2Notifier();
    ~Signals2Notifier();
    Signals2Signal changed;
    // Connects a slot that calls slot.onOpMode(), made here like the
    // emission, so that it calls within the library.
    void connect(CountingSlot& slot);
    void opModeIs(Hardware::Sb820::OperationalMode mode);

private:
    Hardware::Sb820::OperationalMode mode_ = Hardware::Sb820::normalMode;
};

class HWSB820_BENCH_EXPORT Signals2UnlockedNotifier {
public:
    Signals2UnlockedNotifier();
    ~Signals2UnlockedNotifier();
    Signals2UnlockedSignal changed;
    void connect(CountingSlot& slot);
    void opModeIs(Hardware::Sb820::OperationalMode mode);

private:
    Hardware::Sb820::OperationalMode mode_ = Hardware::Sb820::normalMode;
};

} // namespace bench
