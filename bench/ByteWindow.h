// bench::ByteAccess: a register window's byte access as a minimal layer
// would offer it, the floor of the pin driver figures: one bounds check and
// one volatile access per call, behind virtual calls.
//
// Part of the baselines library, in a source file of its own, so that the
// compiler cannot see through the virtual calls of the loops that use it
// (PinLoops.h): like the driver's calls to its window, each one is a real
// indirect call.
#pragma once

#include "BenchExport.h"

#include <cstdint>
#include <memory>

namespace bench {

class HWSB820_BENCH_EXPORT ByteAccess {
public:
    virtual ~ByteAccess();
    virtual void read8(std::uint32_t offset, std::uint8_t& value) const = 0;
    virtual void write8(std::uint32_t offset, std::uint8_t value) = 0;
};

// Where a hand-written read reports the state it read, as a driver
// reports through Fru::GpoImpl::lastReadStateIs: a virtual call that
// stores the state when it changes.
class HWSB820_BENCH_EXPORT StateReport {
public:
    virtual ~StateReport();
    virtual void lastReadStateIs(bool state);
    bool lastReadState() const { return state_; }

private:
    bool state_ = false;
};

// The access to `size` bytes from `bytes` on (which it does not own).
HWSB820_BENCH_EXPORT std::unique_ptr<ByteAccess> byteWindow(std::uint8_t volatile* bytes, std::uint32_t size);

} // namespace bench
