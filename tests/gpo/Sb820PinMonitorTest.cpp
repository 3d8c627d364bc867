// Watching input pins on the activity's timer: the initial states, then one
// report per change, in the order the pins were given.
#include "gpo/Sb820PinMonitor.h"
#include "gpo/Sb820PinRegister.h"
#include "gpo/Sb820WindowFile.h"

#include <Kiv/Activity.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Change = Sb820PinMonitor::Change;

// One report without its time, which differs from run to run, so that whole sequences can be
// compared with ==. The stream operator lets a failed expectation print the pin, the state and the
// kind.
struct Seen {
    std::uint32_t offset;
    bool state;
    Change::Kind kind;
    friend bool operator==(Seen const&, Seen const&) = default;
    friend std::ostream& operator<<(std::ostream& os, Seen const& s) {
        return os << s.offset << (s.state ? " 1 " : " 0 ") << s.kind;
    }
};

class Sb820PinMonitorTest : public testing::Test {
protected:
    std::string const path = testing::TempDir() + "sb820-pin-monitor-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name();
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    std::vector<Seen> seen;

    void SetUp() override { zeroedFile(); }
    void TearDown() override { std::remove(path.c_str()); }

    void zeroedFile() { std::ofstream(path, std::ios::binary) << std::string(Sb820PinRegister::windowSize, '\0'); }
    // Plays the hardware: the pin's input bit, written into the file.
    void inputIs(std::uint32_t offset, bool high) {
        // Opening for both reading and writing keeps the file's contents; output alone would
        // truncate it. Only the one bit is changed, so what the monitor has set in the same byte,
        // such as outputOff, stays.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(Sb820PinRegister::byteAt(offset));
        char byte = 0;
        f.get(byte);
        f.seekp(Sb820PinRegister::byteAt(offset));
        f.put(static_cast<char>(Sb820PinRegister::withBit(static_cast<std::uint8_t>(byte),
                                                          Sb820PinRegister::inputState, high)));
    }
    // Runs the loop until that many reports have come (or a generous limit).
    void awaitReports(std::size_t count) {
        // The count includes reports already in seen, the initial ones too. The equality after the
        // loop fails on a missing report and also on one too many.
        activity->runUntil([&] { return seen.size() >= count; }, std::chrono::seconds(30));
        ASSERT_EQ(seen.size(), count);
    }
    Sb820PinMonitor::Reactor recorder() {
        return [this](Change const& c) { seen.push_back({c.offset, c.state, c.kind}); };
    }
};

TEST_F(Sb820PinMonitorTest, ReportsTheInitialStatesThenEachChangeInOrder) {
    for (Polarity polarity : {activeHi, activeLo}) {
        SCOPED_TRACE(stringValue(polarity).str());
        seen.clear();
        zeroedFile();
        // Pin 9 is high and pin 8 low before the monitor is made, so the two initial states differ
        // in either polarity.
        inputIs(9, true);
        Sb820WindowFile chip(path);
        bool const lo = polarity == activeLo;
        Sb820PinMonitor monitor(chip, {9, 8, 9}, polarity, activity, std::chrono::milliseconds(1), recorder());
        // Made inputs; 9 given twice is watched once.
        EXPECT_EQ(chip.pinByte(8) & Sb820PinRegister::outputOff, Sb820PinRegister::outputOff);
        // These two reports come from the constructor, as the activity has not run yet. With
        // activeHi they are 9 true and 8 false; with activeLo, 9 false and 8 true.
        EXPECT_EQ(seen, (std::vector<Seen>{{9, !lo, Change::initial}, {8, lo, Change::initial}}));

        inputIs(8, true);
        awaitReports(3);
        EXPECT_EQ(seen.back(), (Seen{8, !lo, lo ? Change::falling : Change::rising}));
        inputIs(8, false);
        // Both pins fall before the activity runs again. Pin 8 changes first yet pin 9 is reported
        // first, so the order is the list's, not that of the writes.
        inputIs(9, false);
        awaitReports(5);
        // One read of both finds both changes, reported in the order given.
        EXPECT_EQ(seen[3], (Seen{9, lo, lo ? Change::rising : Change::falling}));
        EXPECT_EQ(seen[4], (Seen{8, lo, lo ? Change::rising : Change::falling}));
    }
}

TEST_F(Sb820PinMonitorTest, ReportsCarryTheTimeOfTheRead) {
    Sb820WindowFile chip(path);
    // Declared before the monitor, so it outlives the reactor that holds a reference to it.
    std::vector<std::chrono::system_clock::time_point> times;
    auto const before = std::chrono::system_clock::now();
    Sb820PinMonitor monitor(chip, {3}, activeHi, activity, std::chrono::milliseconds(1),
                            [&](Change const& c) { times.push_back(c.at); });
    inputIs(3, true);
    activity->runUntil([&] { return times.size() >= 2; }, std::chrono::seconds(30));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_LE(before, times[0]);
    EXPECT_LE(times[0], times[1]);
    EXPECT_LE(times[1], std::chrono::system_clock::now());
}

} // namespace
