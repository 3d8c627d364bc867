/*
 * Gives Polarity its number and text conversions through one EnumText built at compile time; the
 * Kiv specialization at the end reaches it by way of the overload in Hardware::Sb820.
 */
#include "values/Polarity.h"

#include "values/internal/EnumText.h"

namespace Hardware::Sb820 {
namespace {

static_assert(internal::numberedFromZero(polarityAttrTable));
constexpr internal::EnumText texts("Polarity", polarityAttrTable);

} // namespace

// 1 gives activeHi; 2 equals the row count, so it throws before the cast.
Polarity PolarityInstance(unsigned int value) {
    return static_cast<Polarity>(texts.valueOfNumber(value));
}
Polarity PolarityInstance(Kiv::String8 const& text) {
    return static_cast<Polarity>(texts.valueOfText(text));
}

Kiv::String8 stringValue(Polarity value) { return texts.text(value); }
// The quotes go around the text of an unlisted word too: 2 gives 'Polarity(2)'.
Kiv::String8 valueToStrep(Polarity const& value) { return texts.strep(value); }
std::ostream& operator<<(std::ostream& os, Polarity const& value) { return texts.write(os, value); }

Polarity sequenceToValue(Kiv::String8::IteratorConst& pos, Kiv::String8::IteratorConst const& end,
                         Polarity*) {
    return static_cast<Polarity>(texts.valueOfSequence(pos, end));
}

} // namespace Hardware::Sb820

namespace Kiv {
template <>
Hardware::Sb820::Polarity sequenceToValue<Hardware::Sb820::Polarity, String8::IteratorConst>(
    String8::IteratorConst& pos, String8::IteratorConst const& end) {
    return Hardware::Sb820::sequenceToValue(pos, end, static_cast<Hardware::Sb820::Polarity*>(nullptr));
}
} // namespace Kiv
