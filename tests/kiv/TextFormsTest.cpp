/*
 * Checks the text forms of values in both directions: sequenceToValue and needString move a
 * TextPos through a String8 and leave it just after what they took, while valueToStrep writes text
 * that can be read back. Malformed input must raise RangeException, and the position must not pass
 * the end even then. References to objects carry an entity number and are read through readRef,
 * which yields the object only while it is alive.
 */
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Kiv::String8;
using Kiv::TextPos;

// The strings are std::string rather than char pointers because some cases hold a NUL byte, which
// would cut a pointer's text short.
struct TokenCase {
    std::string text;
    std::string token;
    // Counts the blanks skipped before the token and any quotes, but not the separator that ends a
    // bare word: "  abc def" stops at 2 + 3 = 5.
    std::size_t endIndex;
};

class TokenReader : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenReader, ReadsOneTokenAndStopsAfterIt) {
    String8 text(GetParam().text);
    TextPos pos = text.begin();
    EXPECT_EQ(Kiv::sequenceToValue<String8>(pos, text.end()).str(), GetParam().token);
    EXPECT_EQ(pos.index(), GetParam().endIndex);
}

// Punctuation such as ( : and } ends a bare word but is plain text between quotes. The index
// counts source characters, not decoded ones: '\x41\x00\x7F' takes 1 + 3 * 4 + 1 = 14 characters
// and yields 3 bytes.
INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenReader,
    ::testing::Values(TokenCase{"abc", "abc", 3}, TokenCase{"  abc def", "abc", 5}, TokenCase{"\tx\n", "x", 2},
                      TokenCase{"abc(def", "abc", 3}, TokenCase{"x:y", "x", 1}, TokenCase{"a}b", "a", 1},
                      TokenCase{"'it\\'s' tail", "it's", 7}, TokenCase{"'a b'x", "a b", 5},
                      TokenCase{"'back\\\\slash'", "back\\slash", 13}, TokenCase{"'' rest", "", 2},
                      TokenCase{" 'x(y):{z}'", "x(y):{z}", 11}, TokenCase{std::string("'n\0l'", 5), std::string("n\0l", 3), 5},
                      // The escapes of control characters that the quoted form writes.
                      TokenCase{"'two\\nlines\\r\\t'", "two\nlines\r\t", 16},
                      TokenCase{"'\\x41\\x00\\x7F'", std::string("A\0\x7f", 3), 14},
                      TokenCase{"'\\q'", "q", 4}));

class TokenReaderRefusal : public ::testing::TestWithParam<std::string> {};

TEST_P(TokenReaderRefusal, RaisesRangeWithoutPassingTheEnd) {
    String8 text(GetParam());
    TextPos pos = text.begin();
    EXPECT_THROW(Kiv::sequenceToValue<String8>(pos, text.end()), Kiv::RangeException);
    EXPECT_LE(pos.index(), text.size());
}

// Blank text has no token to give, and punctuation cannot start one. A hex escape needs two hex
// digits, so both \x4 before the closing quote and \xg0 are refused.
INSTANTIATE_TEST_SUITE_P(Tokens, TokenReaderRefusal,
                         ::testing::Values("", "   ", "'unterminated", "'escape at end\\", "(abc", ")", ",x",
                                           "'\\x4'", "'\\xg0'", "'\\x"));

TEST(TokenReader, StopsAtAnEarlierEnd) {
    String8 text("abcdef");
    TextPos pos = text.begin();
    TextPos end = text.begin();
    end += 3;
    EXPECT_EQ(Kiv::sequenceToValue<String8>(pos, end), "abc");
    EXPECT_EQ(pos.index(), 3u);
}

TEST(TokenReader, QuotedFormOfAnyBytesReadsBack) {
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    String8 text = Kiv::valueToStrep(String8(bytes));
    // The reader accepts raw control characters between quotes, so reading back alone would not
    // show a missing escape.
    for (char c : text.view()) EXPECT_FALSE(Kiv::isControlCharacter(c)) << "printed as it is: " << int(c);
    TextPos pos = text.begin();
    EXPECT_EQ(Kiv::sequenceToValue<String8>(pos, text.end()).str(), bytes);
    EXPECT_EQ(pos, text.end());
}

struct NeedCase {
    char const* text;
    char const* token;
    std::size_t endIndex;
};

class NeedString : public ::testing::TestWithParam<NeedCase> {};

// A blank in the expected token stands for zero or more blanks in the text, so " (" matches "(x",
// stopping at 1, as well as "   (x", stopping at 4. The trailing blank of "} " takes one blank
// from "} ) " and stops at 2, before the parenthesis.
TEST_P(NeedString, BlanksInTheTokenMatchAnyRunOfBlanks) {
    String8 text(GetParam().text);
    TextPos pos = text.begin();
    Kiv::needString(pos, text.end(), GetParam().token);
    EXPECT_EQ(pos.index(), GetParam().endIndex);
}

INSTANTIATE_TEST_SUITE_P(Tokens, NeedString,
                         ::testing::Values(NeedCase{"   (x", " (", 4}, NeedCase{"(x", " (", 1},
                                           NeedCase{"  Value", " Value", 7}, NeedCase{"} ) ", "} ", 2},
                                           NeedCase{"  ", " ", 2}, NeedCase{"x", " ", 0},
                                           NeedCase{" 'Hardware::Sb820::LedOffset'", " 'Hardware::Sb820::LedOffset'", 29}));

TEST(NeedString, RefusesAnotherTextOrTheEnd) {
    String8 text("  [x");
    TextPos pos = text.begin();
    try {
        Kiv::needString(pos, text.end(), " (");
        FAIL() << "a different character was accepted";
    } catch (Kiv::RangeException const& e) {
        // Columns count from 0, and the message drops the token's leading blank. The two blanks
        // already matched stay consumed after the failure.
        EXPECT_STREQ(e.what(), "expected \"(\" at column 2");
    }
    EXPECT_EQ(pos.index(), 2u);
    pos = text.end();
    EXPECT_THROW(Kiv::needString(pos, text.end(), "x"), Kiv::RangeException);
}

TEST(ValueToStrep, BuiltinsPrintAsReflectionShowsThem) {
    EXPECT_EQ(Kiv::valueToStrep(42u), "42");
    EXPECT_EQ(Kiv::valueToStrep(-7), "-7");
    EXPECT_EQ(Kiv::valueToStrep(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(Kiv::valueToStrep(true), "true");
    EXPECT_EQ(Kiv::valueToStrep(false), "false");
    EXPECT_EQ(Kiv::valueToStrep(String8("it's")), "'it\\'s'");
    EXPECT_EQ(Kiv::valueToStrep(Kiv::Name("fan0")), "'fan0'");
    EXPECT_EQ(Kiv::valueToStrep("a\\b"), "'a\\\\b'");
    EXPECT_EQ(Kiv::valueToStrep("two\nlines"), "'two\\nlines'");
    // The explicit length keeps the leading NUL. Hex digits are written in lowercase, though the
    // reader takes \x7F as well.
    EXPECT_EQ(Kiv::valueToStrep(String8(std::string("\0\x1f\x7f\xc3\xa9", 5))), "'\\x00\\x1f\\x7f\xc3\xa9'")
        << "control characters escaped, other bytes as they are";
    EXPECT_EQ(Kiv::printableText("a\tb\r\n"), "a\\tb\\r\\n");
    EXPECT_EQ(Kiv::printableText("plain 'text'"), "plain 'text'");
}

// References.
struct Node : Kiv::Entity {
    using Kiv::Entity::Entity;
};
struct OtherNode : Kiv::Entity {
    using Kiv::Entity::Entity;
};
struct Plain : Kiv::PtrInterface {};

// The null Ptr<T> passed to sequenceToValue carries no object; its type selects what to read. On
// success the whole text must have been consumed. stoppedAt is written only when reading throws,
// before the exception goes on to the caller.
template <class T>
Kiv::Ptr<T> readRef(String8 const& text, std::size_t* stoppedAt = nullptr) {
    TextPos pos = text.begin();
    Kiv::Ptr<T> result;
    try {
        result = Kiv::sequenceToValue(pos, text.end(), static_cast<Kiv::Ptr<T>*>(nullptr));
    } catch (...) {
        if (stoppedAt) *stoppedAt = pos.index();
        throw;
    }
    EXPECT_EQ(pos, text.end()) << text;
    return result;
}

TEST(ReferenceText, RoundTripsToTheLiveObject) {
    Kiv::Ptr<Node> root(new Node("root"));
    Kiv::Ptr<Node> child(new Node("child"));
    child->parentIs(root);
    String8 text = Kiv::valueToStrep(child);
    // The type is written as one word, even one from an anonymous namespace.
    EXPECT_EQ(text, "{anonymousnamespace}::Node('root/child' #" + Kiv::valueToStrep(child->entityId()) + ")");
    EXPECT_EQ(readRef<Node>(text), child);
    EXPECT_EQ(readRef<Kiv::Entity>(text), child);
    EXPECT_EQ(readRef<Kiv::Entity>(Kiv::valueToStrep<Kiv::Entity const>(child.ptr())), child);
    EXPECT_EQ(child->references(), 1u);   // reading leaves no reference behind

    // Blanks between the parts are allowed.
    String8 spaced = "Node ( 'root/child'  # " + Kiv::valueToStrep(child->entityId()) + " )";
    EXPECT_EQ(readRef<Node>(spaced), child);
    child->parentIs(nullptr);
}

TEST(ReferenceText, NonEntityObjectsRoundTripToo) {
    Kiv::Ptr<Plain> object(new Plain);
    String8 text = Kiv::valueToStrep(object);
    EXPECT_EQ(readRef<Plain>(text), object);
    EXPECT_EQ(readRef<Kiv::PtrInterface>(Kiv::valueToStrep<Kiv::PtrInterface const>(object.ptr())), object);
    EXPECT_THROW(readRef<Kiv::Entity>(text), Kiv::RangeException);   // names something that is no entity
}

TEST(ReferenceText, NullAndGoneObjectsReadAsNull) {
    EXPECT_EQ(Kiv::valueToStrep(static_cast<Node*>(nullptr)), "{anonymousnamespace}::Node(null)");
    EXPECT_FALSE(readRef<Node>(Kiv::valueToStrep(Kiv::Ptr<Node>())));
    EXPECT_FALSE(readRef<Node>("Node( null )"));

    Kiv::Ptr<Node> node(new Node("gone"));
    String8 text = Kiv::valueToStrep(node);
    // Drops the only reference, so the object is gone while its text survives; a number that finds
    // nothing reads as null instead of raising.
    node = nullptr;
    EXPECT_FALSE(readRef<Node>(text));
}

// The reference is parsed to its end before the conversion fails, so the position is past it
// although RangeException is raised. The count of 1 shows that the failed read kept no hold on the
// object.
TEST(ReferenceText, ObjectOfAnotherTypeCannotConvert) {
    Kiv::Ptr<OtherNode> other(new OtherNode("other"));
    String8 text = Kiv::valueToStrep(other);
    std::size_t stoppedAt = 0;
    try {
        readRef<Node>(text, &stoppedAt);
        FAIL() << "a reference to another type was accepted";
    } catch (Kiv::RangeException const& e) {
        EXPECT_NE(std::string(e.what()).find("Node"), std::string::npos) << e.what();
    }
    EXPECT_EQ(stoppedAt, text.size()) << "the position is already past the reference";
    EXPECT_EQ(other->references(), 1u);

    TextPos pos = text.begin();
    EXPECT_THROW(Kiv::cannotConvert(pos, text.end(), typeid(Node)), Kiv::RangeException);
}

class MalformedReference : public ::testing::TestWithParam<std::string> {};

TEST_P(MalformedReference, RaisesRange) {
    String8 text(GetParam());
    TextPos pos = text.begin();
    EXPECT_THROW(Kiv::sequenceToValueOfPtr(pos, text.end(), static_cast<Kiv::Entity*>(nullptr)), Kiv::RangeException);
    EXPECT_LE(pos.index(), text.size());
}

// The texts break off or go wrong at the parenthesis, the # mark, its number or the word null. The
// long number does not fit in 64 bits, and the unclosed quote in the last text swallows the #
// part.
INSTANTIATE_TEST_SUITE_P(References, MalformedReference,
                         ::testing::Values("", "Node", "Node(", "Node('x' 5)", "Node('x' #)", "Node('x' #5",
                                           "Node(nul)", "Node(#99999999999999999999999)", "Node('x #1)"));

} // namespace
