/*
 * Checks the text and number conversions of four enumerations with one set of typed tests. A
 * traits struct per enumeration supplies the lookup functions, the short name and the expected
 * texts, and the tests take everything else from those. Lookups go from number or text to value,
 * and the results are compared with the text form, the quoted form, the stream output and the
 * token reader. Failures are compared as strings through rangeErrorOf. The plain tests after them
 * pin particular values, the order in a hash map and the attribute rows.
 */
#include <HwSb820>

#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/HashMap.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::String8;
using Pos = String8::IteratorConst;

// What differs between the four enumerations: the lookup function, the
// short name and the enumerator texts in numeric order.
struct DirectionTraits {
    using E = Direction;
    // Serves twice as an expectation: it is the whole message of a failed lookup, and the prefix
    // of the text for an unnamed number, as in "Direction(7)".
    static constexpr char const* shortName = "Direction";
    // The position in the list is the enumerator's number and the size is the first number outside
    // the enumeration, so a new enumerator must be added here at its numeric place.
    static std::vector<std::string> texts() { return {"input", "output"}; }
    static E instance(unsigned int v) { return DirectionInstance(v); }
    static E instance(String8 const& t) { return DirectionInstance(t); }
};
struct PolarityTraits {
    using E = Polarity;
    static constexpr char const* shortName = "Polarity";
    static std::vector<std::string> texts() { return {"activeLo", "activeHi"}; }
    static E instance(unsigned int v) { return PolarityInstance(v); }
    static E instance(String8 const& t) { return PolarityInstance(t); }
};
struct OperationalModeTraits {
    using E = OperationalMode;
    static constexpr char const* shortName = "OperationalMode";
    static std::vector<std::string> texts() { return {"normalMode", "diagsMode"}; }
    static E instance(unsigned int v) { return OperationalModeInstance(v); }
    static E instance(String8 const& t) { return OperationalModeInstance(t); }
};
struct Sb820TempInputTraits {
    using E = Sb820TempInput;
    static constexpr char const* shortName = "Sb820TempInput";
    // The sensor inputs are shifted by one against their digits: tempInt is 0, temp0 is 1 and
    // temp3 is 4.
    static std::vector<std::string> texts() { return {"tempInt", "temp0", "temp1", "temp2", "temp3"}; }
    static E instance(unsigned int v) { return Sb820TempInputInstance(v); }
    static E instance(String8 const& t) { return Sb820TempInputInstance(t); }
};

// Turns a raised RangeException into its message so that it can be compared with EXPECT_EQ. An
// exception of another type is not caught and fails the test that called it.
template <class F>
std::string rangeErrorOf(F&& f) {
    try {
        f();
    } catch (Kiv::RangeException const& e) {
        return e.what();
    }
    // Equals no short name, so a call that wrongly succeeds fails the comparison.
    return "<no RangeException>";
}

template <class E>
std::string streamed(E const& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// Holds no state; it only carries the traits into the tests, where they appear as TypeParam.
template <class Traits>
class Enumeration : public ::testing::Test {};
using AllEnumerations = ::testing::Types<DirectionTraits, PolarityTraits, OperationalModeTraits, Sb820TempInputTraits>;
TYPED_TEST_SUITE(Enumeration, AllEnumerations);

// Goes from number to value to text and back to the value. For Sb820TempInput and n = 1 the steps
// are temp0, "temp0", temp0 again, then "'temp0'" quoted and "temp0" streamed.
TYPED_TEST(Enumeration, EveryEnumeratorRoundTripsThroughNumberAndText) {
    using E = typename TypeParam::E;
    auto const texts = TypeParam::texts();
    for (unsigned int n = 0; n < texts.size(); ++n) {
        SCOPED_TRACE(texts[n]);
        E const e = TypeParam::instance(n);
        EXPECT_EQ(static_cast<unsigned int>(e), n);
        EXPECT_EQ(stringValue(e).str(), texts[n]);
        EXPECT_EQ(TypeParam::instance(stringValue(e)), e);
        EXPECT_EQ(valueToStrep(e).str(), "'" + texts[n] + "'");
        EXPECT_EQ(streamed(e), texts[n]);
    }
}

// Tries the first number outside, the one after it and the largest word: 2, 3 and 4294967295 for
// Direction. The message is the bare short name, without the number.
TYPED_TEST(Enumeration, NumberPastTheLastEnumeratorRaisesWithTheShortName) {
    auto const count = static_cast<unsigned int>(TypeParam::texts().size());
    for (unsigned int n : {count, count + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rangeErrorOf([&] { TypeParam::instance(n); }), TypeParam::shortName);
    }
}

// Varies each good text by one small change, so a lookup that trims, ignores case or accepts a
// prefix would be caught.
TYPED_TEST(Enumeration, OnlyExactTextsAreFound) {
    for (std::string const& good : TypeParam::texts()) {
        std::string capitalised = good;
        // Works because each listed text starts with a lower-case letter: 'i' becomes 'I' in
        // "Input".
        capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
        for (std::string const& bad : {capitalised, good + " ", " " + good, good.substr(0, good.size() - 1),
                                       good + "x", good + std::string(1, '\0'), std::string()}) {
            SCOPED_TRACE("'" + bad + "'");
            // Passing a std::string lets the embedded zero byte count. If the text were cut there,
            // it would equal the good one and the lookup would succeed.
            EXPECT_EQ(rangeErrorOf([&] { TypeParam::instance(String8(bad)); }), TypeParam::shortName);
        }
    }
}

// Unlike the number lookup, which raises for such words, the text forms must print them.
TYPED_TEST(Enumeration, WordsOutsideTheEnumerationPrintAsSignedNumbers) {
    using E = typename TypeParam::E;
    std::string const name = TypeParam::shortName;
    auto const count = static_cast<unsigned int>(TypeParam::texts().size());
    struct Case { unsigned int word; std::string number; };
    // The word is shown as a signed 32-bit number: 0x7FFFFFFF is the largest positive one,
    // 0x80000000 wraps to -2147483648 and 0xFFFFFFFF to -1.
    for (Case const& c : {Case{count, std::to_string(count)}, Case{0x7FFFFFFFu, "2147483647"},
                          Case{0x80000000u, "-2147483648"}, Case{0xFFFFFFFFu, "-1"}}) {
        // A cast, because instance() would raise for this word.
        E const e = static_cast<E>(c.word);
        std::string const text = name + "(" + c.number + ")";
        EXPECT_EQ(stringValue(e).str(), text);
        EXPECT_EQ(valueToStrep(e).str(), "'" + text + "'");
        EXPECT_EQ(streamed(e), text);
    }
}

// Reads through both entry points, the enumeration's own overload and the generic template, and
// expects the same value and the same end position from each.
TYPED_TEST(Enumeration, SequenceToValueReadsOneTokenAndAdvancesPastIt) {
    using E = typename TypeParam::E;
    std::string const last = TypeParam::texts().back();
    E const lastValue = TypeParam::instance(static_cast<unsigned int>(TypeParam::texts().size() - 1));
    struct Case { std::string text; std::size_t stop; };
    // The stop is where reading must leave the position. With "output" (6 characters) it is 6 for
    // the bare text, 8 at the comma after two blanks, and 8 at the parenthesis after both quotes.
    for (Case const& c : {Case{last, last.size()}, Case{"  " + last + ", next", 2 + last.size()},
                          Case{"'" + last + "')", last.size() + 2}}) {
        SCOPED_TRACE(c.text);
        String8 const text(c.text);
        Pos pos = text.begin();
        // The null pointer is never read; its type picks the overload for this enumeration.
        EXPECT_EQ(sequenceToValue(pos, text.end(), static_cast<E*>(nullptr)), lastValue);
        EXPECT_EQ(pos.index(), c.stop);
        Pos generic = text.begin();
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's argument.
        EXPECT_EQ((Kiv::sequenceToValue<E, Pos>(generic, text.end())), lastValue);
        EXPECT_EQ(generic.index(), c.stop);
    }
}

// Here a token can be read but names no enumerator, so the error is that of the lookup, the short
// name. Where the position ends is not checked.
TYPED_TEST(Enumeration, SequenceToValueRefusesAnUnknownToken) {
    using E = typename TypeParam::E;
    String8 const text(" nonsense rest");
    Pos pos = text.begin();
    EXPECT_EQ(rangeErrorOf([&] { sequenceToValue(pos, text.end(), static_cast<E*>(nullptr)); }), TypeParam::shortName);
    Pos generic = text.begin();
    EXPECT_EQ(rangeErrorOf([&] { Kiv::sequenceToValue<E, Pos>(generic, text.end()); }), TypeParam::shortName);
}

TYPED_TEST(Enumeration, SequenceToValuePassesOnTheTokenReadersError) {
    using E = typename TypeParam::E;
    // No token (blanks, a delimiter, an unterminated quote): the error and the
    // position are the token reader's own.
    for (char const* raw : {"", "   ", " )", " 'input"}) {
        SCOPED_TRACE(raw);
        String8 const text(raw);
        Pos expectedPos = text.begin();
        // Reading a plain String8 from the same text gives the reference error, and moves
        // expectedPos to where the token reader stops.
        std::string const expected =
            rangeErrorOf([&] { Kiv::sequenceToValue(expectedPos, text.end(), static_cast<String8*>(nullptr)); });
        // Without this check two reads that both succeed would compare equal through the
        // placeholder text.
        ASSERT_NE(expected, "<no RangeException>");
        Pos pos = text.begin();
        EXPECT_EQ(rangeErrorOf([&] { sequenceToValue(pos, text.end(), static_cast<E*>(nullptr)); }), expected);
        EXPECT_EQ(pos.index(), expectedPos.index());
    }
}

TEST(Enumerations, TextsOfParticularValues) {
    EXPECT_EQ(Sb820TempInputInstance(4), temp3);
    EXPECT_EQ(Sb820TempInputInstance(String8("temp0")), temp0);
    EXPECT_EQ(static_cast<unsigned int>(temp0), 1u);
    EXPECT_EQ(PolarityInstance(String8("activeHi")), activeHi);
    EXPECT_EQ(stringValue(diagsMode), "diagsMode");
    EXPECT_EQ(stringValue(static_cast<OperationalMode>(2)), "OperationalMode(2)");
    EXPECT_EQ(stringValue(static_cast<Direction>(7)), "Direction(7)");
    EXPECT_EQ(valueToStrep(static_cast<Direction>(7)), "'Direction(7)'");
    EXPECT_EQ(stringValue(static_cast<Sb820TempInput>(0xFFFFFFFFu)), "Sb820TempInput(-1)");
    EXPECT_EQ(valueToStrep(output), "'output'");
    EXPECT_EQ(valueToStrep(temp0), "'temp0'");
    EXPECT_EQ(streamed(temp0), "temp0");
    // Inside a larger output the enumeration prints by name, not as a number.
    std::ostringstream os;
    os << "[" << activeLo << "|" << static_cast<Polarity>(9) << "]";
    EXPECT_EQ(os.str(), "[activeLo|Polarity(9)]");
}

// A temperature sensor stand-in keyed by its input, as a configuration keys them.
struct Sensor : Kiv::Entity {
    // The name is the enumerator's text, so a sensor found by its key can be checked by its name
    // as well.
    Sensor(Sb820TempInput input) : Kiv::Entity(stringValue(input)), input_(input) {}
    Sb820TempInput fwkKey() const { return input_; }
    Kiv::Ptr<Sensor> fwkHmNext;
    Sb820TempInput input_;
};

TEST(Enumerations, Sb820TempInputKeysAHashMapByItsNumber) {
    // Checked while compiling: the hash is the enumerator's number itself, unmixed, which the
    // iteration order below depends on.
    static_assert(Kiv::hashOf(tempInt) == 0u && Kiv::hashOf(temp3) == 4u);
    EXPECT_EQ(Kiv::hashOf(static_cast<Sb820TempInput>(0xFFFFFFFFu)), 0xFFFFFFFFu);

    Kiv::HashMap<Sensor, Sb820TempInput> sensors;
    // Inserted out of numeric order, so the order seen later cannot come from the insertions.
    for (Sb820TempInput input : {temp2, tempInt, temp3, temp0, temp1})
        ASSERT_TRUE(sensors.insert(Kiv::Ptr<Sensor>(new Sensor(input))));
    // A second sensor with a key already present is refused.
    EXPECT_FALSE(sensors.insert(Kiv::Ptr<Sensor>(new Sensor(temp1))));
    for (Sb820TempInput input : {tempInt, temp0, temp1, temp2, temp3}) {
        Sensor* found = sensors.find(input);
        ASSERT_NE(found, nullptr) << stringValue(input);
        EXPECT_EQ(found->name(), stringValue(input));
    }
    // Iteration follows the bit-reversed numbers: 0, 4, 2, 1, 3.
    std::vector<Sb820TempInput> order;
    for (auto i = sensors.iteratorConst(); i.ptr(); ++i) order.push_back(i->fwkKey());
    // Reversed over three bits, 0, 4, 2, 1, 3 become 0, 1, 2, 4, 6, which is ascending. A change
    // to the hash or to the map's ordering shows here.
    EXPECT_EQ(order, (std::vector<Sb820TempInput>{tempInt, temp3, temp1, temp0, temp2}));
    EXPECT_EQ(sensors.remove(temp0)->fwkKey(), temp0);
    EXPECT_EQ(sensors.find(temp0), nullptr);
}

// Each enumeration's attribute rows are its texts: the registry and the
// text forms read the one list.
template <class E>
void expectRowsAreTheTexts(Kiv::AttrTableView rows, char const* type, E (*byText)(Kiv::String8 const&)) {
    // An empty table would pass the loop below without checking anything.
    ASSERT_FALSE(rows.empty());
    for (Kiv::AttrDef const& row : rows) {
        EXPECT_EQ(row.kind, Kiv::AttrKind::enumerator) << row.name;
        EXPECT_STREQ(row.type, type);
        EXPECT_EQ(stringValue(static_cast<E>(row.id)), row.name);
        EXPECT_EQ(static_cast<unsigned>(byText(row.name)), row.id);
    }
    // The first 17 characters are "Hardware::Sb820::". The number after the last row must have no
    // name, as in "Direction(2)"; if the table lacked its last row, that enumerator's text would
    // appear instead.
    EXPECT_EQ(stringValue(static_cast<E>(rows.size())).str(), std::string(type).substr(17) + "(" +
                                                                  std::to_string(rows.size()) + ")");
}

// The type of the byText parameter selects the lookup by text, as each function name also accepts
// a number.
TEST(EnumerationRows, AreTheEnumerationsTexts) {
    expectRowsAreTheTexts<Direction>(directionAttrTable, "Hardware::Sb820::Direction", DirectionInstance);
    expectRowsAreTheTexts<Polarity>(polarityAttrTable, "Hardware::Sb820::Polarity", PolarityInstance);
    expectRowsAreTheTexts<OperationalMode>(operationalModeAttrTable, "Hardware::Sb820::OperationalMode",
                                           OperationalModeInstance);
    expectRowsAreTheTexts<Sb820TempInput>(sb820TempInputAttrTable, "Hardware::Sb820::Sb820TempInput",
                                          Sb820TempInputInstance);
    EXPECT_EQ(std::size(sb820TempInputAttrTable), 5u);
    // This is the id of the attribute row, not the value of LedOffset::invalid.
    EXPECT_EQ(Kiv::attrByName(LedOffset::attrTable, "invalid")->id, 2u);
}

} // namespace
