// Hardware::Sb820::Polarity: which level of a GPO pin means "set".
//
// Held as a 32-bit word: every word can be stored and printed (a value
// outside the enumeration prints as Polarity(n), n signed), but only the
// enumerators convert from a number or a text; anything else raises
// Kiv::RangeException("Polarity"). All functions are pure.
#pragma once

#include "values/Export.h"

#include <Kiv/AttrTable.h>
#include <Kiv/String8.h>
#include <Kiv/TextForms.h>

#include <iosfwd>

namespace Hardware::Sb820 {

enum Polarity : unsigned int {
    activeLo = 0,
    activeHi = 1,
};

// The enumerators as attribute rows (id = value), in numeric order: the one
// list of the enumeration's texts, read by the functions below and by the
// type registry.
inline constexpr Kiv::AttrDef polarityAttrTable[] = {
    {activeLo, "activeLo", Kiv::AttrKind::enumerator, "Hardware::Sb820::Polarity"},
    {activeHi, "activeHi", Kiv::AttrKind::enumerator, "Hardware::Sb820::Polarity"},
};

// The enumeration's descriptor, made on first use (defined in reflection/).
class Polarity__Type;
HWSB820_EXPORT Kiv::KivType* _fwkType_Polarity();

// The enumerator with that number.
HWSB820_EXPORT Polarity PolarityInstance(unsigned int value);
// The enumerator whose text is exactly `text` ("activeLo", "activeHi").
HWSB820_EXPORT Polarity PolarityInstance(Kiv::String8 const& text);

// The enumerator's text, or Polarity(n) for any other word.
HWSB820_EXPORT Kiv::String8 stringValue(Polarity value);
// stringValue in single quotes: 'activeHi'.
HWSB820_EXPORT Kiv::String8 valueToStrep(Polarity const& value);
// Writes stringValue, unquoted.
HWSB820_EXPORT std::ostream& operator<<(std::ostream& os, Polarity const& value);
// Reads one string token at `pos` (advanced past it) and looks it up by text.
// The pointer only selects the overload.
HWSB820_EXPORT Polarity sequenceToValue(Kiv::String8::IteratorConst& pos,
                                        Kiv::String8::IteratorConst const& end, Polarity* selector);

} // namespace Hardware::Sb820

namespace Kiv {
template <>
HWSB820_EXPORT Hardware::Sb820::Polarity sequenceToValue<Hardware::Sb820::Polarity, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end);
} // namespace Kiv
