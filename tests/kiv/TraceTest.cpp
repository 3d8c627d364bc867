/*
 * Checks which trace lines are let through and where they go. A TraceHandle answers whether a
 * level is enabled for its facility, while traceHelper takes that answer as a flag and passes the
 * line to the sink, the coverage stream or both. The fixture's sink formats each record into lines
 * for comparison.
 */
#include <Kiv/Trace.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Every test uses facilities of its own: levels are process-wide.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Kiv::traceSinkIs([this](Kiv::TraceRecord const& r) {
            lines.push_back(std::string(r.source) + ":" + std::to_string(r.line) + " " + std::string(r.function) + " [" +
                            std::to_string(r.level) + "] " + std::string(r.text));
        });
    }
    // The sink captures this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override {
        Kiv::traceSinkIs(nullptr);
        Kiv::coverageStream_ = nullptr;
    }
    std::vector<std::string> lines;
};

TEST_F(TraceTest, LevelsArePerFacility) {
    Kiv::TraceHandle early("LevelsA", false);
    Kiv::TraceHandle other("LevelsB", false);
    EXPECT_FALSE(early.enabled(1));
    Kiv::traceLevelIs("LevelsA", 3);
    Kiv::TraceHandle late("LevelsA", false);   // made after the setting, picks it up
    for (auto const* h : {&early, &late}) {
        EXPECT_TRUE(h->enabled(1));
        EXPECT_TRUE(h->enabled(3));
        EXPECT_FALSE(h->enabled(4));
    }
    EXPECT_FALSE(other.enabled(1));
    EXPECT_EQ(Kiv::traceLevel("LevelsA"), 3u);

    // A bare facility name stands for level 9, and handles made earlier see the new settings at
    // once.
    Kiv::traceSettingsIs("LevelsB=9,LevelsA=0,LevelsC");
    EXPECT_TRUE(other.enabled(9));
    EXPECT_FALSE(early.enabled(0)) << "level 0 is off";
    EXPECT_EQ(Kiv::traceLevel("LevelsC"), 9u);
    // A level too large for 32 bits is held at the maximum instead of wrapping to a smaller one.
    Kiv::traceSettingsIs("LevelsB=99999999999999");
    EXPECT_TRUE(other.enabled(0xFFFFFFFF));

    Kiv::TraceHandle byDefault("LevelsD", true);
    EXPECT_TRUE(byDefault.enabled(9));
}

TEST_F(TraceTest, EnabledLinesReachTheSink) {
    Kiv::traceHelper("<unknown>", 9, true, "HwSb820", 46, "doSet", "setting fan0 to active");
    Kiv::traceHelper("<unknown>", 9, false, "HwSb820", 60, "doClear", "setting fan0 to unactive");
    EXPECT_EQ(lines, std::vector<std::string>{"HwSb820:46 doSet [9] setting fan0 to active"});
}

TEST_F(TraceTest, CoverageStreamGetsLinesEvenWhenDisabled) {
    std::ostringstream coverage;
    Kiv::coverageStream_ = &coverage;
    Kiv::traceHelper("<unknown>", 9, false, "HwSb820", 93, "doRead", "fan0 state is 128");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(coverage.str(), "HwSb820:93 doRead [9] fan0 state is 128\n");
}

} // namespace
