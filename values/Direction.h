// Hardware::Sb820::Direction: whether a GPO pin is driven by the chip.
//
// Held as a 32-bit word: every word can be stored and printed (a value
// outside the enumeration prints as Direction(n), n signed), but only the
// enumerators convert from a number or a text; anything else raises
// Kiv::RangeException("Direction"). All functions are pure.
#pragma once

#include "values/Export.h"

#include <Kiv/AttrTable.h>
#include <Kiv/String8.h>
#include <Kiv/TextForms.h>

#include <iosfwd>

namespace Hardware::Sb820 {

enum Direction : unsigned int {
    input = 0,
    output = 1,
};

// The enumerators as attribute rows (id = value), in numeric order: the one
// list of the enumeration's texts, read by the functions below and by the
// type registry.
inline constexpr Kiv::AttrDef directionAttrTable[] = {
    {input, "input", Kiv::AttrKind::enumerator, "Hardware::Sb820::Direction"},
    {output, "output", Kiv::AttrKind::enumerator, "Hardware::Sb820::Direction"},
};

// The enumeration's descriptor, made on first use (defined in reflection/).
class Direction__Type;
HWSB820_EXPORT Kiv::KivType* _fwkType_Direction();

// The enumerator with that number.
HWSB820_EXPORT Direction DirectionInstance(unsigned int value);
// The enumerator whose text is exactly `text` ("input", "output").
HWSB820_EXPORT Direction DirectionInstance(Kiv::String8 const& text);

// "input", "output", or Direction(n) for any other word.
HWSB820_EXPORT Kiv::String8 stringValue(Direction value);
// stringValue in single quotes: 'output'.
HWSB820_EXPORT Kiv::String8 valueToStrep(Direction const& value);
// Writes stringValue, unquoted.
HWSB820_EXPORT std::ostream& operator<<(std::ostream& os, Direction const& value);
// Reads one string token at `pos` (advanced past it) and looks it up by text.
// The pointer only selects the overload.
HWSB820_EXPORT Direction sequenceToValue(Kiv::String8::IteratorConst& pos,
                                         Kiv::String8::IteratorConst const& end, Direction* selector);

} // namespace Hardware::Sb820

namespace Kiv {
template <>
HWSB820_EXPORT Hardware::Sb820::Direction sequenceToValue<Hardware::Sb820::Direction, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end);
} // namespace Kiv
