/*
 * Checks how a LedOffset, a value without content, is read from its generic text form.
 * readLedOffset runs the reading constructor and records both the error and the place where
 * reading stopped, so that each test can check the two together. Accepted texts list what must
 * stay unread. Broken texts are measured against Kiv::needString, which is run on the same token
 * to obtain the expected message and position.
 */
#include <HwSb820>

#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>

namespace {

using Hardware::Sb820::LedOffset;
using Kiv::String8;
using Pos = String8::IteratorConst;

// Reads a LedOffset from `text`; the message of the RangeException raised,
// if any, and where the position was left.
struct ReadResult {
    // Empty when the read raised no RangeException.
    std::optional<std::string> error;
    // Filled in on success and on failure alike, as an index from the start of the text.
    std::size_t stop;
};
// The position is declared outside the try block so that the handler can still report how far the
// constructor moved it.
ReadResult readLedOffset(String8 const& text) {
    Pos pos = text.begin();
    try {
        LedOffset value(pos, text.end());
        (void)value;
        return {std::nullopt, pos.index()};
    } catch (Kiv::RangeException const& e) {
        return {std::string(e.what()), pos.index()};
    }
}

TEST(LedOffset, IsOneEmptyValue) {
    static_assert(LedOffset::invalid == 4294967295u);
    LedOffset const a;
    LedOffset const b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    // The empty form does not read back: an empty text is among the refused cases below.
    EXPECT_EQ(valueToStrep(a), "");
    std::ostringstream os;
    os << "<" << a << ">";
    EXPECT_EQ(os.str(), "<>");
}

struct Accepted {
    char const* text;
    char const* rest;   // the end of `text` that is left unread
};
// Lets the test framework name a failing case by its text.
void PrintTo(Accepted const& c, std::ostream* os) { *os << '"' << c.text << '"'; }
class LedOffsetReads : public ::testing::TestWithParam<Accepted> {};

TEST_P(LedOffsetReads, TheGenericEmptyForm) {
    ReadResult const r = readLedOffset(GetParam().text);
    EXPECT_EQ(r.error, std::nullopt);
    // For the case ending in "next" the text has 44 characters and the rest 4, so reading must
    // stop at 40, just after the closing parenthesis.
    EXPECT_EQ(r.stop, std::strlen(GetParam().text) - std::strlen(GetParam().rest));
}

// Blanks are allowed between tokens, and those after the closing parenthesis are consumed too: " ,
// next" leaves ", next".
INSTANTIATE_TEST_SUITE_P(
    Texts, LedOffsetReads,
    ::testing::Values(Accepted{"Value('Hardware::Sb820::LedOffset',**{})", ""},
                      Accepted{"Value('Hardware::Sb820::LedOffset',**{ })", ""},
                      Accepted{"  Value ( 'Hardware::Sb820::LedOffset' , ** {  } )  ", ""},
                      Accepted{"Value('Hardware::Sb820::LedOffset',**{})next", "next"},
                      Accepted{"Value('Hardware::Sb820::LedOffset',**{}) , next", ", next"}));

// Blanks after the brace make no difference, and the message is the value type's own.
TEST(LedOffset, TextEndingInsideTheBracesIsPremature) {
    for (char const* text : {"Value('Hardware::Sb820::LedOffset',**{", "Value ( 'Hardware::Sb820::LedOffset' , ** {   "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readLedOffset(text).error, "premature end of value type LedOffset");
    }
}

TEST(LedOffset, AnyNamedAttributeIsRefusedBeforeItsValueIsRead) {
    struct Case { char const* text; char const* name; char const* rest; };
    // The blank after the colon is consumed: in the first case the name starts at 38 and reading
    // stops at 44, on the 5. A quoted name is reported without its quotes, and "invalid" is
    // refused like the others.
    for (Case const& c : {Case{"Value('Hardware::Sb820::LedOffset',**{red : 5})", "red", "5})"},
                          Case{"Value('Hardware::Sb820::LedOffset',**{ 'gr een':'x'})", "gr een", "'x'})"},
                          Case{"Value('Hardware::Sb820::LedOffset',**{invalid :", "invalid", ""}}) {
        SCOPED_TRACE(c.text);
        ReadResult const r = readLedOffset(c.text);
        EXPECT_EQ(r.error, std::string("LedOffset has no such attribute: ") + c.name);
        EXPECT_EQ(r.stop, std::strlen(c.text) - std::strlen(c.rest));   // the value is never read
    }
}

// A text that breaks one token: the reader raises what needString raises
// for that token where it stands, and leaves the position where it stopped.
struct Broken {
    char const* text;
    std::size_t tokenAt;   // where the broken token starts
    // Handed to needString as it stands, including its blanks.
    char const* token;
};
void PrintTo(Broken const& c, std::ostream* os) { *os << '"' << c.text << "\" at " << c.tokenAt; }
class LedOffsetRefuses : public ::testing::TestWithParam<Broken> {};

// The expected message is not written out here, so a change to needString's wording changes both
// sides together.
TEST_P(LedOffsetRefuses, WhatNeedStringRaises) {
    String8 const text(GetParam().text);
    Pos expectedPos = text.begin();
    expectedPos += GetParam().tokenAt;
    std::optional<std::string> expected;
    try {
        Kiv::needString(expectedPos, text.end(), GetParam().token);
    } catch (Kiv::RangeException const& e) {
        expected = e.what();
    }
    // If needString accepted the token, the expected error would stay empty and a reader that
    // accepted the text would pass unnoticed.
    ASSERT_NE(expected, std::nullopt) << "the case must break its token";
    ReadResult const r = readLedOffset(text);
    EXPECT_EQ(r.error, expected);
    EXPECT_EQ(r.stop, expectedPos.index());
}

// The offsets add up along the text: "Value(" takes 6 characters and the quoted name 28, which
// puts the comma at 34, the stars at 35, the brace at 37 and the closing parenthesis at 39. In the
// last case "red" fills 38 to 40, so the colon is missed at 41.
INSTANTIATE_TEST_SUITE_P(
    Texts, LedOffsetRefuses,
    ::testing::Values(Broken{"", 0, " Value"}, Broken{"Valeu('Hardware::Sb820::LedOffset',**{})", 0, " Value"},
                      Broken{"Value{'Hardware::Sb820::LedOffset',**{})", 5, " ("},
                      Broken{"Value('Hardware::Sb820::Direction',**{})", 6, " 'Hardware::Sb820::LedOffset'"},
                      Broken{"Value(Hardware::Sb820::LedOffset,**{})", 6, " 'Hardware::Sb820::LedOffset'"},
                      Broken{"Value('Hardware::Sb820::LedOffset'**{})", 34, " ,"},
                      Broken{"Value('Hardware::Sb820::LedOffset',*{})", 35, " **"},
                      Broken{"Value('Hardware::Sb820::LedOffset',**())", 37, " {"},
                      Broken{"Value('Hardware::Sb820::LedOffset',**{}", 39, ") "},
                      Broken{"Value('Hardware::Sb820::LedOffset',**{}}", 39, ") "},
                      Broken{"Value('Hardware::Sb820::LedOffset',**{red 5})", 41, " : "}));

} // namespace
