/*
 * Checks the ranges, comparison and printed text of small value types. The id types refuse a
 * number above their maximum with a fixed message, while valueToStrep and the stream operator,
 * reached through streamed, give the plain number.
 */
#include <Hardware/FanController/FanConfigGroupId.h>
#include <Hardware/FanController/FanId.h>
#include <Hardware/SensorId.h>
#include <Kiv/Exception.h>
#include <Units/Celsius.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Hardware::FanController::FanConfigGroupId;
using Hardware::FanController::FanId;

template <class T>
std::string streamed(T const& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// The two flags are separate because the ranges differ: 17 to 32 is valid for FanId but too large
// for FanConfigGroupId.
struct IdCase {
    unsigned int value;
    bool fanIdOk;
    bool groupIdOk;
};
void PrintTo(IdCase const& c, std::ostream* os) { *os << c.value; }

class IdRange : public ::testing::TestWithParam<IdCase> {};

// FanId takes 0 to 32 and FanConfigGroupId 0 to 16. The wrapping cases are chosen to hit valid
// values: 256 would become 0, and 272 would become 272 - 256 = 16, the largest group id.
TEST_P(IdRange, AcceptsItsRangeAndRefusesAboveWithTheExactText) {
    IdCase c = GetParam();
    if (c.fanIdOk) {
        EXPECT_EQ(FanId(c.value).value(), c.value);
        EXPECT_EQ(valueToStrep(FanId(c.value)), std::to_string(c.value).c_str());
    } else {
        try {
            FanId id(c.value);
            ADD_FAILURE() << "FanId(" << c.value << ") was accepted";
        } catch (Kiv::RangeException const& e) {
            EXPECT_STREQ(e.what(), "FanId::value < FanId::min or > FanId::max not allowed");
        }
    }
    if (c.groupIdOk) {
        EXPECT_EQ(FanConfigGroupId(c.value).value(), c.value);
        EXPECT_EQ(streamed(FanConfigGroupId(c.value)), std::to_string(c.value));
    } else {
        try {
            FanConfigGroupId id(c.value);
            ADD_FAILURE() << "FanConfigGroupId(" << c.value << ") was accepted";
        } catch (Kiv::RangeException const& e) {
            EXPECT_STREQ(e.what(),
                         "FanConfigGroupId::value < FanConfigGroupId::min or > FanConfigGroupId::max not allowed");
        }
    }
}

// 256 and beyond would wrap to a valid byte if the check looked at the stored byte.
INSTANTIATE_TEST_SUITE_P(Bounds, IdRange,
                         ::testing::Values(IdCase{0, true, true}, IdCase{16, true, true}, IdCase{17, true, false},
                                           IdCase{32, true, false}, IdCase{33, false, false},
                                           IdCase{256, false, false}, IdCase{272, false, false}));

TEST(FanId, OrdersAndHashesByNumber) {
    EXPECT_LT(FanId(3), FanId(4));
    EXPECT_EQ(FanId(5), FanId(5));
    EXPECT_NE(FanId(5), FanId(6));
    EXPECT_EQ(hashOf(FanId(7)), 7u);
    EXPECT_EQ(FanId(), FanId(0));
}

// The ids must print as digits: 200 gives three characters, not the one character with that code.
TEST(SensorId, ComparesAndPrintsAsAWholeValue) {
    Hardware::SensorId a(3), b(3), c(200);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    EXPECT_EQ(Hardware::valueToStrep(c), "200");
    EXPECT_EQ(streamed(a), "3");
}

// The text is the shortest that still identifies the value, so 0.1 does not show its binary
// rounding and -40 gets no decimal point. 1.5 and 1.25 are exact in binary, which keeps rounding
// out of the comparisons.
TEST(Celsius, PrintsTheShortestExactText) {
    EXPECT_EQ(Units::valueToStrep(Units::Celsius(21.5)), "21.5");
    EXPECT_EQ(Units::valueToStrep(Units::Celsius(0.1)), "0.1");
    EXPECT_EQ(streamed(Units::Celsius(-40)), "-40");
    EXPECT_EQ(Units::Celsius(1.5), Units::Celsius(1.5));
    EXPECT_NE(Units::Celsius(1.5), Units::Celsius(1.25));
}

} // namespace
