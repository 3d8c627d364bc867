/*
 * Converts Sb820TempInput to and from numbers and text through one EnumText, and checks at compile
 * time what the table lookup and hashing by number rely on.
 */
#include "values/Sb820TempInput.h"

#include "values/internal/EnumText.h"

namespace Hardware::Sb820 {
namespace {

static_assert(internal::numberedFromZero(sb820TempInputAttrTable));
// Pins the hash to the enumerator's number, tried on the largest one; the build stops if
// Kiv::hashOf gives anything else.
static_assert(Kiv::hashOf(temp3) == 4u);
constexpr internal::EnumText texts("Sb820TempInput", sb820TempInputAttrTable);

} // namespace

Sb820TempInput Sb820TempInputInstance(unsigned int value) {
    return static_cast<Sb820TempInput>(texts.valueOfNumber(value));
}
// The result is the row index, not the digit in the name: "temp3" stands in row 4 and gives 4.
Sb820TempInput Sb820TempInputInstance(Kiv::String8 const& text) {
    return static_cast<Sb820TempInput>(texts.valueOfText(text));
}

Kiv::String8 stringValue(Sb820TempInput value) { return texts.text(value); }
Kiv::String8 valueToStrep(Sb820TempInput const& value) { return texts.strep(value); }
// The text goes out through ostream::write, so a field width set on the stream does not pad it.
std::ostream& operator<<(std::ostream& os, Sb820TempInput const& value) { return texts.write(os, value); }

Sb820TempInput sequenceToValue(Kiv::String8::IteratorConst& pos, Kiv::String8::IteratorConst const& end,
                               Sb820TempInput*) {
    return static_cast<Sb820TempInput>(texts.valueOfSequence(pos, end));
}

} // namespace Hardware::Sb820

namespace Kiv {
template <>
Hardware::Sb820::Sb820TempInput sequenceToValue<Hardware::Sb820::Sb820TempInput, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end) {
    return Hardware::Sb820::sequenceToValue(pos, end, static_cast<Hardware::Sb820::Sb820TempInput*>(nullptr));
}
} // namespace Kiv
