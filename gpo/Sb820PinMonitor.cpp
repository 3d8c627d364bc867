/*
 * Polls a fixed list of input pins and calls a reactor for differences. The constructor builds the
 * drivers, takes a first reading as the baseline and then starts the timer; each tick runs
 * readAll, which compares against the state kept in pins_.
 */
#include "gpo/Sb820PinMonitor.h"

#include <Kiv/Exception.h>

#include <algorithm>
#include <utility>

namespace Hardware::Sb820 {

Sb820PinMonitor::Sb820PinMonitor(Sb820WindowFile& chip, std::vector<std::uint32_t> const& offsets,
                                 Polarity polarity, Kiv::Ptr<Kiv::Activity> const& activity,
                                 Kiv::Activity::Clock::duration interval, Reactor reactor)
    : reactor_(std::move(reactor)) {
    // Tests the member because the parameter has already been moved from.
    if (!reactor_ || !activity) Kiv::throwRangeException("null ValidPtr");
    for (std::uint32_t offset : offsets) {
        // Offsets {8, 9, 8} give two pins, 8 then 9.
        if (std::any_of(pins_.begin(), pins_.end(), [offset](Pin const& p) { return p.offset == offset; }))
            continue;
        pins_.push_back({offset, chip.pinDriver(offset, input, polarity), false});
    }
    auto const now = std::chrono::system_clock::now();
    for (Pin& pin : pins_) {
        pin.driver->doRead();
        pin.state = pin.driver->lastReadState();
    }
    // Reported once all are read: a failing read reports nothing.
    for (Pin const& pin : pins_) reactor_({pin.offset, pin.state, Change::initial, now});
    timer_ = activity->repeatingTimerIs(interval, [this] {
        try {
            readAll();
        } catch (...) {
            // Cancelled before the exception leaves, so a later run of the activity does not poll
            // again.
            timer_->cancel();
            throw;
        }
    });
}

Sb820PinMonitor::~Sb820PinMonitor() {
    if (timer_) timer_->cancel();
}

void Sb820PinMonitor::readAll() {
    auto const now = std::chrono::system_clock::now();
    for (Pin& pin : pins_) {
        pin.driver->doRead();
        bool const state = pin.driver->lastReadState();
        if (state == pin.state) continue;
        // Stored before the call, so the reactor runs with the baseline already updated.
        pin.state = state;
        reactor_({pin.offset, state, state ? Change::rising : Change::falling, now});
    }
}

} // namespace Hardware::Sb820
