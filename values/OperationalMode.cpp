/*
 * Converts OperationalMode to and from numbers and text by handing the work to one constant
 * EnumText over the header's table. Input is checked there before the cast back to the
 * enumeration, while output accepts any word.
 */
#include "values/OperationalMode.h"

#include "values/internal/EnumText.h"

namespace Hardware::Sb820 {
namespace {

// EnumText returns the row index as the value: with the two rows swapped, the text "diagsMode"
// would read as 0, which is normalMode.
static_assert(internal::numberedFromZero(operationalModeAttrTable));
constexpr internal::EnumText texts("OperationalMode", operationalModeAttrTable);

} // namespace

OperationalMode OperationalModeInstance(unsigned int value) {
    return static_cast<OperationalMode>(texts.valueOfNumber(value));
}
OperationalMode OperationalModeInstance(Kiv::String8 const& text) {
    return static_cast<OperationalMode>(texts.valueOfText(text));
}

Kiv::String8 stringValue(OperationalMode value) { return texts.text(value); }
Kiv::String8 valueToStrep(OperationalMode const& value) { return texts.strep(value); }
std::ostream& operator<<(std::ostream& os, OperationalMode const& value) { return texts.write(os, value); }

OperationalMode sequenceToValue(Kiv::String8::IteratorConst& pos, Kiv::String8::IteratorConst const& end,
                                OperationalMode*) {
    // The token is consumed before the lookup, so an unknown text throws with pos already moved.
    return static_cast<OperationalMode>(texts.valueOfSequence(pos, end));
}

} // namespace Hardware::Sb820

namespace Kiv {
template <>
Hardware::Sb820::OperationalMode sequenceToValue<Hardware::Sb820::OperationalMode, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end) {
    return Hardware::Sb820::sequenceToValue(pos, end, static_cast<Hardware::Sb820::OperationalMode*>(nullptr));
}
} // namespace Kiv
