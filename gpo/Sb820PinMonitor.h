// Hardware::Sb820::Sb820PinMonitor: reads input pins of a chip on an
// activity's timer and reports every change of their state.
//
// The pins are made inputs through Sb820WindowFile::pinDriver (the output
// driver of each is turned off) and read with their drivers' doRead, so a
// state is the logical one, by polarity.
//
// Guarantees:
//   - construction reads every pin once and reports each state as
//     `initial`, in the order given (an offset given twice is watched once);
//   - from then on, every `interval` on a repeating timer of the activity,
//     it reads every pin once and reports each pin whose state differs from
//     the last one reported (`rising` to true, `falling` to false), in the
//     same order. A pulse shorter than the interval may go unseen;
//   - each report carries the wall-clock time of the read;
//   - a read that fails (the window's file truncated under its mapping, the
//     device gone) cancels the timer, and its exception leaves whatever ran
//     the timer (Activity::run): nothing is read or reported after it. So
//     does an exception of the reactor.
//
// Ownership: holds the drivers and the timer; the chip must outlive the
// monitor only while the monitor is being made. Dropping the monitor
// cancels the timer.
//
//   auto activity = Kiv::Activity::ActivityIs();
//   activity->stopOnSignals();
//   Sb820PinMonitor monitor(chip, {8, 9}, activeHi, activity, std::chrono::milliseconds(100),
//                           [](Sb820PinMonitor::Change const& c) { print(c.offset, c.state); });
//   activity->run();                       // until SIGINT or SIGTERM
//
// WARNING: make, use and drop it on the activity's thread.
#pragma once

#include "gpo/Sb820GpoImpl.h"
#include "gpo/Sb820WindowFile.h"
#include "values/Export.h"
#include "values/Polarity.h"

#include <Kiv/Activity.h>
#include <Kiv/Ptr.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820PinMonitor {
public:
    struct Change {
        enum Kind { initial, rising, falling };
        std::uint32_t offset;
        bool state;
        Kind kind;
        std::chrono::system_clock::time_point at;
    };
    using Reactor = std::function<void(Change const&)>;

    Sb820PinMonitor(Sb820WindowFile& chip, std::vector<std::uint32_t> const& offsets, Polarity polarity,
                    Kiv::Ptr<Kiv::Activity> const& activity, Kiv::Activity::Clock::duration interval,
                    Reactor reactor);
    ~Sb820PinMonitor();
    Sb820PinMonitor(Sb820PinMonitor const&) = delete;
    Sb820PinMonitor& operator=(Sb820PinMonitor const&) = delete;

private:
    struct Pin {
        std::uint32_t offset;
        Kiv::Ptr<Sb820GpoImpl> driver;
        bool state;
    };
    void readAll();

    std::vector<Pin> pins_;
    Reactor reactor_;
    Kiv::Ptr<Kiv::Activity::Timer> timer_;
};

} // namespace Hardware::Sb820
