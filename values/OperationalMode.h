// Hardware::Sb820::OperationalMode: the operating mode of an SB820 configuration.
//
// Held as a 32-bit word: every word can be stored and printed (a value
// outside the enumeration prints as OperationalMode(n), n signed), but only the
// enumerators convert from a number or a text; anything else raises
// Kiv::RangeException("OperationalMode"). All functions are pure.
#pragma once

#include "values/Export.h"

#include <Kiv/AttrTable.h>
#include <Kiv/String8.h>
#include <Kiv/TextForms.h>

#include <iosfwd>

namespace Hardware::Sb820 {

enum OperationalMode : unsigned int {
    normalMode = 0,
    diagsMode = 1,
};

// The enumerators as attribute rows (id = value), in numeric order: the one
// list of the enumeration's texts, read by the functions below and by the
// type registry.
inline constexpr Kiv::AttrDef operationalModeAttrTable[] = {
    {normalMode, "normalMode", Kiv::AttrKind::enumerator, "Hardware::Sb820::OperationalMode"},
    {diagsMode, "diagsMode", Kiv::AttrKind::enumerator, "Hardware::Sb820::OperationalMode"},
};

// The enumeration's descriptor, made on first use (defined in reflection/).
class OperationalMode__Type;
HWSB820_EXPORT Kiv::KivType* _fwkType_OperationalMode();

// The enumerator with that number.
HWSB820_EXPORT OperationalMode OperationalModeInstance(unsigned int value);
// The enumerator whose text is exactly `text` ("normalMode", "diagsMode").
HWSB820_EXPORT OperationalMode OperationalModeInstance(Kiv::String8 const& text);

// The enumerator's text, or OperationalMode(n) for any other word.
HWSB820_EXPORT Kiv::String8 stringValue(OperationalMode value);
// stringValue in single quotes: 'diagsMode'.
HWSB820_EXPORT Kiv::String8 valueToStrep(OperationalMode const& value);
// Writes stringValue, unquoted.
HWSB820_EXPORT std::ostream& operator<<(std::ostream& os, OperationalMode const& value);
// Reads one string token at `pos` (advanced past it) and looks it up by text.
// The pointer only selects the overload.
HWSB820_EXPORT OperationalMode sequenceToValue(Kiv::String8::IteratorConst& pos,
                                               Kiv::String8::IteratorConst const& end, OperationalMode* selector);

} // namespace Hardware::Sb820

namespace Kiv {
template <>
HWSB820_EXPORT Hardware::Sb820::OperationalMode sequenceToValue<Hardware::Sb820::OperationalMode, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end);
} // namespace Kiv
