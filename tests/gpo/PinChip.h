// What the GPO tests share: the kinds of simulated chip each table runs on,
// and a driver made on a chip the way Sb820Gpo::doMakeImpl makes it.
#pragma once

#include "support/SimulatedChip.h"

#include "gpo/Sb820GpoImpl.h"

#include <ostream>
#include <string>

namespace GpoTest {

using TestSupport::SimulatedChip;

// The chips a table runs on: in memory and file-backed, both addressed
// directly as in service, and a recording one that shows each access.
enum class Chip { memory, file, recorded };
inline char const* chipName(Chip chip) {
    switch (chip) {
    case Chip::memory: return "memory";
    case Chip::file: return "file";
    case Chip::recorded: return "recorded";
    }
    return "?";
}
inline void PrintTo(Chip chip, std::ostream* os) { *os << chipName(chip); }
inline SimulatedChip::Backing backingOf(Chip chip) {
    return chip == Chip::file ? SimulatedChip::Backing::file : SimulatedChip::Backing::memory;
}
inline SimulatedChip::Access accessOf(Chip chip) {
    return chip == Chip::recorded ? SimulatedChip::Access::recorded : SimulatedChip::Access::direct;
}

// A driver "fan0_sb820GpoImpl" whose pin window lies on the chip at
// 0x100 + gpoOffset. It has no reactor, so dropping it frees it.
inline Kiv::Ptr<Hardware::Sb820::Sb820GpoImpl> driverOn(SimulatedChip const& chip, Hardware::Sb820::Direction d,
                                                         Hardware::Sb820::Polarity p, unsigned int gpoOffset = 5) {
    Kiv::Ptr<Hardware::Sb820::Sb820GpoImpl> driver(new Hardware::Sb820::Sb820GpoImpl("fan0_sb820GpoImpl", d, p));
    driver->hamIs("fan0GpoImpl", Fru::memoryHam, chip.ham(), SimulatedChip::pinBase + gpoOffset, 0, "");
    return driver;
}

} // namespace GpoTest
