// bench::PinFloor: the floor of the pin driver figures, the cheapest
// honest way to do a hook's work through the same kind of call. Like
// Fru::GpoImpl, it is called virtually, and each call does what the hook
// must do and nothing else:
//   doSet, doClear  one direct volatile read-modify-write of the output
//                   value bit (cleared, set, as for an activeLo pin);
//   doRead          one volatile read of the input state bit, reported
//                   through a virtual call (lastReadStateIs), as a driver
//                   reports through Fru::GpoImpl::lastReadStateIs.
// No bounds check, no direction or polarity check, no trace guard.
//
// Part of the baselines library and made by a factory, so the loops that
// call it (PinLoops.h) cannot see through its virtual calls.
#pragma once

#include "BenchExport.h"

#include <cstdint>
#include <memory>

namespace bench {

class HWSB820_BENCH_EXPORT PinFloor {
public:
    virtual ~PinFloor();
    virtual void doSet() = 0;
    virtual void doClear() = 0;
    virtual void doRead() = 0;
    // Stores the state when it changes.
    virtual void lastReadStateIs(bool state);
    bool lastReadState() const { return state_; }

private:
    bool state_ = false;
};

// The floor on the pin byte at `byte` (which it does not own).
HWSB820_BENCH_EXPORT std::unique_ptr<PinFloor> pinFloor(std::uint8_t volatile* byte);

} // namespace bench
