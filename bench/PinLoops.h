// The timed loops of the pin driver figures, in the baselines library.
//
// The FRU layer calls a driver from its own shared library, next to the
// driver's; so do these loops, for the driver and for its floor alike, and
// the benchmark program only starts them (a batch of n calls at a time)
// and checks the pin byte, or the last state read, afterwards.
#pragma once

#include "BenchExport.h"
#include "ByteWindow.h"

#include <Fru/GpoImpl.h>

#include <cstdint>

namespace bench {

// n calls of the driver's hook.
HWSB820_BENCH_EXPORT void driverSets(Fru::GpoImpl& driver, std::uint64_t n);
HWSB820_BENCH_EXPORT void driverClears(Fru::GpoImpl& driver, std::uint64_t n);
HWSB820_BENCH_EXPORT void driverReads(Fru::GpoImpl& driver, std::uint64_t n);

// The floor: n read-modify-writes of bit 6 (set: cleared, clear: set, as
// for an activeLo pin) through the virtual read8/write8 of `byte`, or n
// reads of bit 7, returning the state the last one read.
HWSB820_BENCH_EXPORT void floorSets(ByteAccess& byte, std::uint64_t n);
HWSB820_BENCH_EXPORT void floorClears(ByteAccess& byte, std::uint64_t n);
HWSB820_BENCH_EXPORT bool floorReads(ByteAccess const& byte, std::uint64_t n);
// As floorReads, each read reporting its state through report.
HWSB820_BENCH_EXPORT void floorReadsReported(ByteAccess const& byte, StateReport& report, std::uint64_t n);

// n read-modify-writes of bit 6 as two volatile accesses, no layer.
HWSB820_BENCH_EXPORT void directSets(std::uint8_t volatile* byte, std::uint64_t n);

} // namespace bench
