// Fru::HamType: what kind of register space a window (Fru::Ham) reaches.
#pragma once

#include <Fru/Export.h>

#include <Kiv/AttrTable.h>

namespace Fru {

enum HamType : unsigned int {
    // Memory-mapped registers: a window at an offset into another window
    // (the GPO pin windows), or a root window whose owner attaches the bytes.
    memoryHam = 0,
    // A PCI function's resource (BAR), mapped from its resource file; the
    // kind of every Fru::PciHam.
    pciResourceHam = 1,
};

// The enumerators, as the type registry lists them.
inline constexpr Kiv::AttrDef hamTypeAttrTable[] = {
    {memoryHam, "memoryHam", Kiv::AttrKind::enumerator, "Fru::HamType"},
    {pciResourceHam, "pciResourceHam", Kiv::AttrKind::enumerator, "Fru::HamType"},
};
// The descriptor of Fru::HamType; defined by HwSb820::FruRegistry.
FRU_EXPORT Kiv::KivType* _fwkType_HamType();

} // namespace Fru
