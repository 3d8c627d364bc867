// The pin driver: read-modify-write of bit 6, reading bit 7, tracing, and
// the checks that come before any register access.
#include "support/Sb820Sim.h"
#include "support/TraceCapture.h"

#include "gpo/Sb820GpoImpl.h"
#include "gpo/Sb820PinRegister.h"
#include "gpo/internal/Sb820Trace.h"

#include <Kiv/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using TestSupport::HamAccess;
using TestSupport::Sb820Sim;
using TestSupport::Sb820SimBuilder;
using TestSupport::SimulatedChip;
using TestSupport::WindowKind;

// Every driver here is fan0's, at offset 5, made by doMakeImpl.
constexpr std::uint32_t pinAt = Sb820PinRegister::byteAt(5);

// Making the driver already reads and writes the pin byte to program bit 5. The exact access lists
// compared below hold just the operation's own accesses, so the sim has to come back from build()
// with an empty log.
Sb820Sim fan0On(WindowKind kind, Direction direction, Polarity polarity) {
    return Sb820SimBuilder().window(kind).gpo("fan0", direction, polarity, 5).build();
}

// The inner parentheses join "_" and rest into a std::string first, so the sum is a concatenation
// even if the kind's name is a plain char pointer. GoogleTest needs these names to be unique
// within a suite, so a new row needs a new name.
std::string paramName(WindowKind kind, std::string const& rest) {
    return TestSupport::windowKindName(kind) + ("_" + rest);
}

// --- Writes: polarity x operation x starting byte -> byte written ---------

enum class Op { doSet, doClear, doSetOutputHigh, doSetOutputLow };

void run(Sb820GpoImpl& driver, Op op) {
    switch (op) {
    case Op::doSet: driver.doSet(); break;
    case Op::doClear: driver.doClear(); break;
    case Op::doSetOutputHigh: driver.doSetOutputHigh(); break;
    case Op::doSetOutputLow: driver.doSetOutputLow(); break;
    }
}

// Both bytes are whole register values, so a row checks the other seven bits along with bit 6. A
// null trace means that no line at all may be traced.
struct WriteCase {
    char const* name;
    Polarity polarity;
    Op op;
    std::uint8_t before, after;
    unsigned int traceLine;   // 0: the operation traces nothing
    char const* trace;
};
void PrintTo(WriteCase const& c, std::ostream* os) { *os << c.name; }

// Bit 6 is 0x40: an active-low set clears it, 0xE0 to 0xA0, and an active-high set turns it on,
// 0xA5 to 0xE5. The last two rows pair a level with the polarity whose doSet would drive the
// opposite one, so they fail if the operation heeds the polarity. The line numbers are compared
// exactly and have to follow the driver's trace statements.
WriteCase const writeCases[] = {
    {"activeLoSetDrivesLow", activeLo, Op::doSet, 0xFF, 0xBF, 46, "setting fan0_sb820GpoImpl to active"},
    {"activeLoClearDrivesHigh", activeLo, Op::doClear, 0xBF, 0xFF, 60, "setting fan0_sb820GpoImpl to unactive"},
    {"activeLoClearFromZero", activeLo, Op::doClear, 0x00, 0x40, 60, "setting fan0_sb820GpoImpl to unactive"},
    {"activeHiSetDrivesHigh", activeHi, Op::doSet, 0x00, 0x40, 46, "setting fan0_sb820GpoImpl to active"},
    {"activeHiClearDrivesLow", activeHi, Op::doClear, 0x40, 0x00, 60, "setting fan0_sb820GpoImpl to unactive"},
    {"activeHiClearKeepsOtherBits", activeHi, Op::doClear, 0xFF, 0xBF, 60, "setting fan0_sb820GpoImpl to unactive"},
    {"activeLoSetKeepsBits7And5", activeLo, Op::doSet, 0xE0, 0xA0, 46, "setting fan0_sb820GpoImpl to active"},
    {"activeHiSetKeepsLowBits", activeHi, Op::doSet, 0xA5, 0xE5, 46, "setting fan0_sb820GpoImpl to active"},
    {"activeHiSetAlreadyHigh", activeHi, Op::doSet, 0x40, 0x40, 46, "setting fan0_sb820GpoImpl to active"},
    {"outputHigh", activeLo, Op::doSetOutputHigh, 0x1F, 0x5F, 0, nullptr},
    {"outputLow", activeHi, Op::doSetOutputLow, 0xFF, 0xBF, 0, nullptr},
};

// The order of the members matters: kind and c are needed to build sim, and trace comes last
// because making the driver traces a line of its own. Captured earlier, that line would break the
// exact counts in the test.
class DriverWrites : public testing::TestWithParam<std::tuple<WindowKind, WriteCase>> {
protected:
    WindowKind const kind = std::get<0>(GetParam());
    WriteCase const& c = std::get<1>(GetParam());
    Sb820Sim sim = fan0On(kind, output, c.polarity);
    SimulatedChip& chip = sim.chip();
    TestSupport::TraceCapture trace{"Sb820Hw", 9};
};

TEST_P(DriverWrites, ReadsOnceAndWritesBackOnlyBit6Changed) {
    Kiv::Ptr<Sb820GpoImpl> driver = sim.driver("fan0");
    chip.byteIs(pinAt, c.before);
    // Marker values in the two neighbouring bytes, 0x104 and 0x106, show a write that is wider
    // than a byte or lands one off.
    chip.byteIs(pinAt - 1, 0x11);
    chip.byteIs(pinAt + 1, 0x22);
    run(*driver, c.op);

    EXPECT_EQ(chip.byte(pinAt), c.after);
    EXPECT_EQ(chip.byte(pinAt - 1), 0x11);
    EXPECT_EQ(chip.byte(pinAt + 1), 0x22);
    // The recorded kind is the one that logs accesses; the others are judged by the bytes. The
    // list must match entry for entry: one read, then one write, and the write is expected even
    // where the value stays the same, as with 0x40 in activeHiSetAlreadyHigh.
    if (kind == WindowKind::recorded) {
        EXPECT_EQ(chip.accesses(), (std::vector<HamAccess>{{HamAccess::read, pinAt, c.before},
                                                           {HamAccess::write, pinAt, c.after}}));
    }
    if (!c.trace) {
        EXPECT_TRUE(trace.lines().empty());
        return;
    }
    ASSERT_EQ(trace.lines().size(), 1u);
    TestSupport::TracedLine const& line = trace.lines()[0];
    EXPECT_EQ(line.text, c.trace);
    EXPECT_EQ(line.line, c.traceLine);
    // Only doSet and doClear rows get this far, as the rows for the other two operations carry no
    // trace text.
    EXPECT_EQ(line.function, c.op == Op::doSet ? "doSet" : "doClear");
    EXPECT_EQ(line.source, "HwSb820");
    EXPECT_EQ(line.context, "<unknown>");
    EXPECT_EQ(line.level, 9u);
    EXPECT_TRUE(line.enabled);
}

INSTANTIATE_TEST_SUITE_P(Table, DriverWrites,
                         testing::Combine(testing::ValuesIn(TestSupport::windowKinds),
                                          testing::ValuesIn(writeCases)),
                         [](auto const& info) {
                             return paramName(std::get<0>(info.param), std::get<1>(info.param).name);
                         });

// --- Reads: raw byte x polarity -> state and trace text --------------------

struct ReadCase {
    char const* name;
    Polarity polarity;
    std::uint8_t raw;
    bool state;
    unsigned int stateLine;
    // The number is bit 7 after the polarity is applied, not the raw bit: active low with raw 0x00
    // gives 128, with 0x80 it gives 0.
    char const* stateText;
};
void PrintTo(ReadCase const& c, std::ostream* os) { *os << c.name; }

ReadCase const readCases[] = {
    {"activeHiHigh", activeHi, 0x80, true, 93, "fan0_sb820GpoImpl state is 128"},
    {"activeHiLow", activeHi, 0x7F, false, 93, "fan0_sb820GpoImpl state is 0"},
    {"activeHiAllSet", activeHi, 0xFF, true, 93, "fan0_sb820GpoImpl state is 128"},
    {"activeHiNoneSet", activeHi, 0x00, false, 93, "fan0_sb820GpoImpl state is 0"},
    {"activeLoLow", activeLo, 0x00, true, 96, "fan0_sb820GpoImpl state is 128"},
    {"activeLoHigh", activeLo, 0x80, false, 96, "fan0_sb820GpoImpl state is 0"},
    {"activeLoLowOthersSet", activeLo, 0x7F, true, 96, "fan0_sb820GpoImpl state is 128"},
    {"activeLoAllSet", activeLo, 0xFF, false, 96, "fan0_sb820GpoImpl state is 0"},
};

// As in DriverWrites, trace is declared after sim, so that the line traced while the driver is
// made is not counted with the two from doRead.
class DriverReads : public testing::TestWithParam<std::tuple<WindowKind, ReadCase>> {
protected:
    WindowKind const kind = std::get<0>(GetParam());
    ReadCase const& c = std::get<1>(GetParam());
    Sb820Sim sim = fan0On(kind, input, c.polarity);
    SimulatedChip& chip = sim.chip();
    TestSupport::TraceCapture trace{"Sb820Hw", 9};
};

TEST_P(DriverReads, ReportsTheLogicalStateReadOnceAndWritesNothing) {
    Kiv::Ptr<Sb820GpoImpl> driver = sim.driver("fan0");
    chip.byteIs(pinAt, c.raw);
    // Starting from the opposite of the expected state makes a doRead that stores nothing fail in
    // each row.
    driver->lastReadStateIs(!c.state);
    driver->doRead();

    EXPECT_EQ(driver->lastReadState(), c.state);
    EXPECT_EQ(chip.byte(pinAt), c.raw);
    if (kind == WindowKind::recorded) {
        EXPECT_EQ(chip.accesses(), (std::vector<HamAccess>{{HamAccess::read, pinAt, c.raw}}));
    }
    ASSERT_EQ(trace.lines().size(), 2u);
    // The raw byte appears in the text as a character, not as a number. std::string(1, ...) builds
    // a one-character string even for raw 0x00, where a char pointer would end the text at the
    // zero.
    EXPECT_EQ(trace.lines()[0].text, "read raw val: " + std::string(1, char(c.raw)) + " @ fan0_sb820GpoImpl");
    EXPECT_EQ(trace.lines()[0].line, 91u);
    EXPECT_EQ(trace.lines()[1].text, c.stateText);
    EXPECT_EQ(trace.lines()[1].line, c.stateLine);
    for (TestSupport::TracedLine const& line : trace.lines()) {
        EXPECT_EQ(line.function, "doRead");
        EXPECT_EQ(line.source, "HwSb820");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DriverReads,
                         testing::Combine(testing::ValuesIn(TestSupport::windowKinds),
                                          testing::ValuesIn(readCases)),
                         [](auto const& info) {
                             return paramName(std::get<0>(info.param), std::get<1>(info.param).name);
                         });

// --- Checks before any register access -------------------------------------

struct MisuseCase {
    char const* name;
    // Plain numbers rather than the enums, so that a row can hold a value outside them, such as 7;
    // the fixture casts them.
    unsigned int direction, polarity;
    std::function<void(Sb820GpoImpl&)> op;
    char const* condition;
    unsigned int line;
    char const* function;
};
void PrintTo(MisuseCase const& c, std::ostream* os) { *os << c.name; }

// The direction is checked first, so the polarity rows use the direction their operation accepts
// in order to reach the second check, whose condition text is "0". Direction 7 is refused with the
// same condition as the wrong known one: the checks ask for the one right direction instead of
// excluding the other.
MisuseCase const misuseCases[] = {
    {"doSetOnInput", input, activeLo, &Sb820GpoImpl::doSet, "direction() == output()", 45,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doSet()"},
    {"doClearOnInput", input, activeHi, &Sb820GpoImpl::doClear, "direction() == output()", 59,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doClear()"},
    {"outputHighOnInput", input, activeHi, &Sb820GpoImpl::doSetOutputHigh, "direction() == output()", 72,
     "void Hardware::Sb820::Sb820GpoImpl::doSetOutputHigh()"},
    {"outputLowOnInput", input, activeHi, &Sb820GpoImpl::doSetOutputLow, "direction() == output()", 80,
     "void Hardware::Sb820::Sb820GpoImpl::doSetOutputLow()"},
    {"doReadOnOutput", output, activeHi, &Sb820GpoImpl::doRead, "direction() == input()", 88,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doRead()"},
    {"doSetOnUnknownDirection", 7, activeHi, &Sb820GpoImpl::doSet, "direction() == output()", 45,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doSet()"},
    {"doReadOnUnknownDirection", 7, activeHi, &Sb820GpoImpl::doRead, "direction() == input()", 88,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doRead()"},
    {"doSetWithUnknownPolarity", output, 2, &Sb820GpoImpl::doSet, "0", 52,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doSet()"},
    {"doClearWithUnknownPolarity", output, 0xFFFFFFFF, &Sb820GpoImpl::doClear, "0", 66,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doClear()"},
    {"doReadWithUnknownPolarity", input, 2, &Sb820GpoImpl::doRead, "0", 99,
     "virtual void Hardware::Sb820::Sb820GpoImpl::doRead()"},
};

class DriverMisuse : public testing::TestWithParam<std::tuple<WindowKind, MisuseCase>> {
protected:
    WindowKind const kind = std::get<0>(GetParam());
    MisuseCase const& c = std::get<1>(GetParam());
    Direction const direction = static_cast<Direction>(c.direction);
    Polarity const polarity = static_cast<Polarity>(c.polarity);
    bool const known = direction == input || direction == output;
    // doMakeImpl refuses an unknown direction, so building fan0 with one would throw here. Output
    // takes its place, and the test makes its own driver with the real value. An unknown polarity
    // is not replaced, because creation lets it through.
    Sb820Sim sim = fan0On(kind, known ? direction : output, polarity);
    SimulatedChip& chip = sim.chip();
};

TEST_P(DriverMisuse, IsACatchableInternalErrorThatLeavesTheRegisterUntouched) {
    // doMakeImpl makes no driver for an unknown direction (a replica can hold
    // one); such a driver is made by hand on the pin window fan0's has.
    Kiv::Ptr<Sb820GpoImpl> driver = known ? sim.driver("fan0") : sim.driverLike("fan0", direction, polarity);
    // 0x5A has bit 7 clear, so an active-high read that got through would store false over the
    // true set on the next line.
    chip.byteIs(pinAt, 0x5A);
    driver->lastReadStateIs(true);
    try {
        c.op(*driver);
        FAIL() << "the misuse was not refused";
    } catch (Kiv::InternalException const& e) {
        EXPECT_EQ(e.condition(), c.condition);
        EXPECT_EQ(e.source(), "HwSb820");
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.function(), c.function);
    }
    EXPECT_EQ(chip.byte(pinAt), 0x5A);
    // The byte alone cannot show a read, or a write of the same value; on the recorded kind the
    // empty log can.
    EXPECT_TRUE(chip.accesses().empty());
    EXPECT_TRUE(driver->lastReadState());
}

INSTANTIATE_TEST_SUITE_P(Table, DriverMisuse,
                         testing::Combine(testing::ValuesIn(TestSupport::windowKinds),
                                          testing::ValuesIn(misuseCases)),
                         [](auto const& info) {
                             return paramName(std::get<0>(info.param), std::get<1>(info.param).name);
                         });

// --- Tracing: enabled, coverage only, neither -------------------------------

TEST(DriverTracing, IsComposedOnlyWhenEnabledOrCovered) {
    Sb820Sim sim = Sb820SimBuilder().gpo("fan0", output, activeHi, 5).gpo("fan1", input, activeHi, 6).build();
    Kiv::Ptr<Sb820GpoImpl> out = sim.driver("fan0");
    Kiv::Ptr<Sb820GpoImpl> in = sim.driver("fan1");
    // The count keeps running across the blocks, so each one takes a start value and compares the
    // difference.
    auto const composed = [] { return internal::traceCompositionCount(); };

    {
        TestSupport::TraceCapture trace("Sb820Hw", 9);
        std::uint64_t const start = composed();
        out->doSet();
        in->doRead();
        // One line from doSet and two from doRead, the raw byte and the state.
        EXPECT_EQ(composed() - start, 3u);
        EXPECT_EQ(trace.lines().size(), 3u);
    }
    {
        TestSupport::TraceCapture trace("Sb820Hw", 8);   // level 9 not enabled
        TestSupport::CoverageCapture coverage;
        std::uint64_t const start = composed();
        out->doSet();
        EXPECT_EQ(composed() - start, 1u);
        EXPECT_TRUE(trace.lines().empty()) << "a line that is not enabled reached the sink";
        EXPECT_EQ(coverage.text(), "HwSb820:46 doSet [9] setting fan0_sb820GpoImpl to active\n");
    }
    {
        TestSupport::TraceCapture trace;   // facility left off, no coverage stream
        std::uint64_t const start = composed();
        out->doSet();
        out->doClear();
        in->doRead();
        // With the facility on, these three calls would trace four lines. Here none may even be
        // composed, let alone reach the sink.
        EXPECT_EQ(composed(), start);
        EXPECT_TRUE(trace.lines().empty());
    }
}

// --- Without a window or its implementation ----------------------------------

TEST(DriverWithoutWindow, SkipsTheAccessAndKeepsTheLastReadState) {
    // Made by hand and never given a window, so doRead has nothing to read and the state set
    // before it has to survive.
    Kiv::Ptr<Sb820GpoImpl> in(new Sb820GpoImpl("in", input, activeLo));
    in->lastReadStateIs(true);
    in->doRead();
    EXPECT_TRUE(in->lastReadState());

    Sb820Sim sim = fan0On(WindowKind::memory, output, activeLo);
    Kiv::Ptr<Sb820GpoImpl> out = sim.driver("fan0");
    // The implementation is taken from the window beneath the pin window, so the driver still has
    // its own window but cannot reach the chip through it.
    sim.window()->hamImplIs(nullptr);
    out->doSet();
    out->doClear();
    sim.window()->hamImplIs(sim.chip().hamImpl());
    // doClear was called last because an active-low clear turns bit 6 on: had it reached the chip,
    // the byte would now be 0x40.
    EXPECT_EQ(sim.pinByte(5), 0x00);
}

TEST(DriverWithoutWindow, ReportsAnAccessTheWindowRefuses) {
    Sb820Sim sim = fan0On(WindowKind::memory, output, activeLo);
    Kiv::Ptr<Sb820GpoImpl> out = sim.driver("fan0");
    // hamIs accepts the offset, which is the first one past the end of the chip; the range error
    // comes from the access in doSet.
    out->hamIs("pastTheChip", Fru::memoryHam, sim.window(), SimulatedChip::size, 0, "");
    EXPECT_THROW(out->doSet(), Kiv::RangeException);
}

// --- The window attribute -----------------------------------------------------

TEST(DriverWindow, IsKeptForEqualParametersAndReplacedAndUnlinkedOtherwise) {
    Sb820Sim sim = fan0On(WindowKind::memory, output, activeLo);
    Kiv::Ptr<Sb820GpoImpl> driver = sim.driver("fan0");
    // Held in a pointer of the test's own, so that the window stays alive after being replaced and
    // its cleared parent can be checked.
    Kiv::Ptr<Fru::Ham> first = driver->ham();
    EXPECT_EQ(first->parentRaw(), driver.ptr());
    EXPECT_EQ(first->parentAttrId(), Sb820GpoImpl::AttrId::ham);
    EXPECT_EQ(first->parentAttr(), "ham");

    // These are the parameters doMakeImpl used, with 0x105 = 0x100 + 5, so the existing window is
    // returned and no new one is made.
    EXPECT_EQ(driver->hamIs("fan0GpoImpl", Fru::memoryHam, sim.window(), 0x105, 0, ""), first);
    EXPECT_EQ(driver->ham(), first);

    // One differing parameter, here the file name, is enough to replace the window and cut the old
    // one's link to the driver.
    Kiv::Ptr<Fru::Ham> second = driver->hamIs("fan0GpoImpl", Fru::memoryHam, sim.window(), 0x105, 0, "other");
    EXPECT_NE(second, first);
    EXPECT_EQ(driver->ham(), second);
    EXPECT_EQ(first->parentRaw(), nullptr);
    EXPECT_EQ(second->parentRaw(), driver.ptr());

    Kiv::Ptr<Fru::Ham> made = driver->newHam("x", Fru::memoryHam, nullptr, 1, 2, "f");
    EXPECT_EQ(driver->ham(), second) << "newHam stores nothing";
    EXPECT_EQ(made->parentRaw(), driver.ptr());

    EXPECT_EQ(driver->hamDel(), second);
    EXPECT_EQ(driver->ham(), nullptr);
    EXPECT_EQ(second->parentRaw(), nullptr);
    EXPECT_EQ(driver->hamDel(), nullptr);
}

TEST(DriverAttributeText, NamesTheOwnIdsAndLeavesTheOthersToTheBase) {
    Kiv::Ptr<Sb820GpoImpl> driver(new Sb820GpoImpl("d", output, activeLo));
    // The first six ids are the driver's own; the last three are answered by the base. A number
    // has meaning only together with its class: 386 is ham here but direction in Sb820Gpo.
    std::pair<Kiv::AttributeId, char const*> const cases[] = {
        {386, "ham"},           {387, "direction"},      {388, "polarity"},
        {389, "doSetOutputHigh"}, {390, "doSetOutputLow"}, {391, "gpoHamImplPresentReactor"},
        {258, "activeType"},    {265, "hardwarePresent"}, {6, "isNondestructing"},
    };
    for (auto const& [id, text] : cases) EXPECT_EQ(driver->attributeString(id), text) << id;
}

} // namespace
