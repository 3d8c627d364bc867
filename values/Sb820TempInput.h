// Hardware::Sb820::Sb820TempInput: the SB820 temperature input a sensor is
// wired to. The internal input comes first, so the external temp0 is 1.
//
// Held as a 32-bit word: every word can be stored and printed (a value
// outside the enumeration prints as Sb820TempInput(n), n signed), but only the
// enumerators convert from a number or a text; anything else raises
// Kiv::RangeException("Sb820TempInput"). All functions are pure.
//
// It keys the temperature sensors of a configuration: as a Kiv::HashMap key
// its hash (Kiv::hashOf) is its numeric value and keys compare by number.
#pragma once

#include "values/Export.h"

#include <Kiv/HashMap.h>
#include <Kiv/AttrTable.h>
#include <Kiv/String8.h>
#include <Kiv/TextForms.h>

#include <iosfwd>

namespace Hardware::Sb820 {

enum Sb820TempInput : unsigned int {
    tempInt = 0,
    temp0 = 1,
    temp1 = 2,
    temp2 = 3,
    temp3 = 4,
};

// The enumerators as attribute rows (id = value), in numeric order: the one
// list of the enumeration's texts, read by the functions below and by the
// type registry.
inline constexpr Kiv::AttrDef sb820TempInputAttrTable[] = {
    {tempInt, "tempInt", Kiv::AttrKind::enumerator, "Hardware::Sb820::Sb820TempInput"},
    {temp0, "temp0", Kiv::AttrKind::enumerator, "Hardware::Sb820::Sb820TempInput"},
    {temp1, "temp1", Kiv::AttrKind::enumerator, "Hardware::Sb820::Sb820TempInput"},
    {temp2, "temp2", Kiv::AttrKind::enumerator, "Hardware::Sb820::Sb820TempInput"},
    {temp3, "temp3", Kiv::AttrKind::enumerator, "Hardware::Sb820::Sb820TempInput"},
};

// The enumeration's descriptor, made on first use (defined in reflection/).
class Sb820TempInput__Type;
HWSB820_EXPORT Kiv::KivType* _fwkType_Sb820TempInput();

// The enumerator with that number.
HWSB820_EXPORT Sb820TempInput Sb820TempInputInstance(unsigned int value);
// The enumerator whose text is exactly `text` ("tempInt", "temp0", "temp1", "temp2", "temp3").
HWSB820_EXPORT Sb820TempInput Sb820TempInputInstance(Kiv::String8 const& text);

// The enumerator's text, or Sb820TempInput(n) for any other word.
HWSB820_EXPORT Kiv::String8 stringValue(Sb820TempInput value);
// stringValue in single quotes: 'temp0'.
HWSB820_EXPORT Kiv::String8 valueToStrep(Sb820TempInput const& value);
// Writes stringValue, unquoted.
HWSB820_EXPORT std::ostream& operator<<(std::ostream& os, Sb820TempInput const& value);
// Reads one string token at `pos` (advanced past it) and looks it up by text.
// The pointer only selects the overload.
HWSB820_EXPORT Sb820TempInput sequenceToValue(Kiv::String8::IteratorConst& pos,
                                              Kiv::String8::IteratorConst const& end, Sb820TempInput* selector);

} // namespace Hardware::Sb820

namespace Kiv {
template <>
HWSB820_EXPORT Hardware::Sb820::Sb820TempInput sequenceToValue<Hardware::Sb820::Sb820TempInput, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end);
} // namespace Kiv
