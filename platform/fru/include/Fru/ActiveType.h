// Fru::ActiveType: how asserting a GPO maps to its implementation's hooks.
#pragma once

#include <Fru/Export.h>

namespace Fru {

enum ActiveType : unsigned int {
    // Asserting drives the pin to its active level (GpoImpl::doSet),
    // deasserting to its inactive level (doClear).
    activeNormal = 0,
    // The other way round: asserting clears, deasserting sets.
    activeInverted = 1,
};

// The ActiveType with that number; any other raises
// Kiv::RangeException("ActiveType").
FRU_EXPORT ActiveType ActiveTypeInstance(unsigned int value);

} // namespace Fru
