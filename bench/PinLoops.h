// The timed loops of the pin driver figures, in the baselines library.
//
// The FRU layer calls a driver from its own shared library, next to the
// driver's; so do these loops, for the driver and for its floor alike, and
// the benchmark program only starts them (a batch of n calls at a time)
// and checks the pin byte, or the last state read, afterwards.
#pragma once

#include "BenchExport.h"
#include "PinFloor.h"

#include <Fru/GpoImpl.h>

#include <cstdint>

namespace bench {

// n calls of the driver's hook.
HWSB820_BENCH_EXPORT void driverSets(Fru::GpoImpl& driver, std::uint64_t n);
HWSB820_BENCH_EXPORT void driverClears(Fru::GpoImpl& driver, std::uint64_t n);
HWSB820_BENCH_EXPORT void driverReads(Fru::GpoImpl& driver, std::uint64_t n);

// n calls of the floor's hook (PinFloor.h).
HWSB820_BENCH_EXPORT void floorSets(PinFloor& floor, std::uint64_t n);
HWSB820_BENCH_EXPORT void floorClears(PinFloor& floor, std::uint64_t n);
HWSB820_BENCH_EXPORT void floorReads(PinFloor& floor, std::uint64_t n);

// n read-modify-writes of bit 6 as two volatile accesses, no call.
HWSB820_BENCH_EXPORT void directSets(std::uint8_t volatile* byte, std::uint64_t n);

} // namespace bench
