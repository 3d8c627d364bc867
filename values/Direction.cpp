/*
 * Converts Direction values to and from numbers and text by handing the work to one constexpr
 * object, texts, built over the attribute table, and casting what it finds back to the enum.
 */
#include "values/Direction.h"

#include "values/internal/EnumText.h"

namespace Hardware::Sb820 {
namespace {

// Checked at compile time: a table that fails this stops the build.
static_assert(internal::numberedFromZero(directionAttrTable));
constexpr internal::EnumText texts("Direction", directionAttrTable);

} // namespace

Direction DirectionInstance(unsigned int value) {
    return static_cast<Direction>(texts.valueOfNumber(value));
}
Direction DirectionInstance(Kiv::String8 const& text) {
    return static_cast<Direction>(texts.valueOfText(text));
}

Kiv::String8 stringValue(Direction value) { return texts.text(value); }
Kiv::String8 valueToStrep(Direction const& value) { return texts.strep(value); }
std::ostream& operator<<(std::ostream& os, Direction const& value) { return texts.write(os, value); }

// The unnamed pointer only selects this overload by its type; its value is never read.
Direction sequenceToValue(Kiv::String8::IteratorConst& pos, Kiv::String8::IteratorConst const& end,
                          Direction*) {
    return static_cast<Direction>(texts.valueOfSequence(pos, end));
}

} // namespace Hardware::Sb820

namespace Kiv {
// Here the result type is a template argument, which becomes the typed null pointer that picks the
// overload above.
template <>
Hardware::Sb820::Direction sequenceToValue<Hardware::Sb820::Direction, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end) {
    return Hardware::Sb820::sequenceToValue(pos, end, static_cast<Hardware::Sb820::Direction*>(nullptr));
}
} // namespace Kiv
