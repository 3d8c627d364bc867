// Fru::ActiveType: how asserting a GPO maps to its implementation's hooks.
#pragma once

#include <Fru/Export.h>

#include <Kiv/AttrTable.h>

namespace Fru {

enum ActiveType : unsigned int {
    // Asserting drives the pin to its active level (GpoImpl::doSet),
    // deasserting to its inactive level (doClear).
    activeNormal = 0,
    // The other way round: asserting clears, deasserting sets.
    activeInverted = 1,
};

// The enumerators, as the type registry lists them.
inline constexpr Kiv::AttrDef activeTypeAttrTable[] = {
    {activeNormal, "activeNormal", Kiv::AttrKind::enumerator, "Fru::ActiveType"},
    {activeInverted, "activeInverted", Kiv::AttrKind::enumerator, "Fru::ActiveType"},
};
// The descriptor of Fru::ActiveType; defined by HwSb820::FruRegistry.
FRU_EXPORT Kiv::KivType* _fwkType_ActiveType();

// The ActiveType with that number; any other raises
// Kiv::RangeException("ActiveType").
FRU_EXPORT ActiveType ActiveTypeInstance(unsigned int value);

} // namespace Fru
