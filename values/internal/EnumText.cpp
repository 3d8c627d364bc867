#include "values/internal/EnumText.h"

#include <Kiv/Exception.h>
#include <Kiv/Format.h>
#include <Kiv/TextForms.h>

#include <ostream>

namespace Hardware::Sb820::internal {

void EnumText::refuse() const { Kiv::throwRangeException(shortName_); }

unsigned int EnumText::valueOfNumber(unsigned int number) const {
    if (number >= count_) refuse();
    return number;
}

unsigned int EnumText::valueOfText(Kiv::String8 const& text) const {
    // Compares lengths too: a text with an embedded NUL never matches.
    for (std::size_t i = 0; i < count_; ++i)
        if (text.view() == std::string_view(rows_[i].name)) return static_cast<unsigned int>(i);
    refuse();
}

unsigned int EnumText::valueOfSequence(Kiv::String8::IteratorConst& pos,
                                       Kiv::String8::IteratorConst const& end) const {
    return valueOfText(Kiv::sequenceToValue(pos, end, static_cast<Kiv::String8*>(nullptr)));
}

Kiv::String8 EnumText::text(unsigned int value) const {
    if (value < count_) return Kiv::String8(rows_[value].name);
    // The word as a signed decimal: all bits set prints as -1 (modular since C++20).
    return Kiv::format("%s(%d)", shortName_, static_cast<int>(value));
}

Kiv::String8 EnumText::strep(unsigned int value) const { return "'" + text(value) + "'"; }

std::ostream& EnumText::write(std::ostream& os, unsigned int value) const {
    Kiv::String8 const t = text(value);
    return os.write(t.charPtr(), static_cast<std::streamsize>(t.size()));
}

} // namespace Hardware::Sb820::internal
