// Hardware::Sb820::internal::EnumText: what the enumerations of the library
// have in common. Each enumeration has consecutive values from 0 and is held
// as a 32-bit word, so any word must print; only the enumerators parse.
//
// An EnumText is a constant built from the enumeration's short name (the
// text of its range error, and the stem of the text of a value outside the
// enumeration) and its attribute table, whose enumerator rows are numbered
// from 0 in order (check with numberedFromZero): the rows' names are the
// texts. It refers to the table and never copies it; it must outlive it.
//
//   static_assert(internal::numberedFromZero(directionAttrTable));
//   constexpr internal::EnumText texts("Direction", directionAttrTable);
//   texts.text(7);              // "Direction(7)"
//   texts.valueOfText("out");   // throws Kiv::RangeException("Direction")
#pragma once

#include <Kiv/AttrTable.h>
#include <Kiv/String8.h>

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace Hardware::Sb820::internal {

// True when row i has id i, for every row: what EnumText relies on.
template <std::size_t N>
constexpr bool numberedFromZero(Kiv::AttrDef const (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].id != i || rows[i].kind != Kiv::AttrKind::enumerator) return false;
    return true;
}

class EnumText {
public:
    template <std::size_t N>
    constexpr EnumText(char const* shortName, Kiv::AttrDef const (&rows)[N])
        : shortName_(shortName), rows_(rows), count_(N) {}

    // The number itself when it names an enumerator; the range error otherwise.
    unsigned int valueOfNumber(unsigned int number) const;
    // The first enumerator (in numeric order) whose text has exactly the
    // bytes of `text`; the range error when none has.
    unsigned int valueOfText(Kiv::String8 const& text) const;
    // Reads one string token at `pos` (advanced past it) and looks it up by
    // text. A failure of the token reader propagates unchanged.
    unsigned int valueOfSequence(Kiv::String8::IteratorConst& pos, Kiv::String8::IteratorConst const& end) const;

    // The enumerator's text, or "ShortName(n)" with n the word as a signed
    // decimal. Never fails.
    Kiv::String8 text(unsigned int value) const;
    // The text in single quotes, as reflection prints values.
    Kiv::String8 strep(unsigned int value) const;
    // Writes the bytes of text(value), unquoted.
    std::ostream& write(std::ostream& os, unsigned int value) const;

private:
    [[noreturn]] void refuse() const;

    char const* shortName_;
    Kiv::AttrDef const* rows_;
    std::size_t count_;
};

} // namespace Hardware::Sb820::internal
