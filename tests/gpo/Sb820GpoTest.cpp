// The GPO configuration entity: driver creation in doMakeImpl, which makes
// all of its changes or none, and that every driver, reactor and pin window
// it makes is freed when dropped.
#include "support/AllocationFailure.h"
#include "support/ObjectWatch.h"
#include "support/Sb820Sim.h"
#include "support/TraceCapture.h"

#include "gpo/Sb820Gpo.h"
#include "gpo/Sb820GpoImpl.h"
#include "gpo/Sb820PinRegister.h"

#include <Fru/PciHam.h>

#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using TestSupport::HamAccess;
using TestSupport::ObjectWatch;
using TestSupport::Sb820Sim;
using TestSupport::Sb820SimBuilder;
using TestSupport::SimulatedChip;
using TestSupport::WindowKind;

constexpr std::uint32_t pinAt = Sb820PinRegister::byteAt(5);

// fan0 at offset 5, configured, its driver left to the test.
Sb820Sim unmadeFan0(Direction direction = output, Polarity polarity = activeLo,
                    WindowKind kind = WindowKind::memory) {
    return Sb820SimBuilder().window(kind).gpo("fan0", direction, polarity, 5).withoutDrivers().build();
}

Kiv::Ptr<Sb820GpoImpl> driverOf(Sb820Gpo const& gpo) { return Kiv::dynamicPtrCast<Sb820GpoImpl>(gpo.impl()); }

TEST(Sb820GpoMakeImpl, MakesTheDriverAndItsPinWindow) {
    Sb820Sim sim = unmadeFan0(input, activeHi);
    Kiv::Ptr<Sb820Gpo> gpo = sim.gpo("fan0");
    gpo->doMakeImpl();

    Kiv::Ptr<Sb820GpoImpl> driver = driverOf(*gpo);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->name(), "fan0_sb820GpoImpl");
    EXPECT_EQ(driver->direction(), input);
    EXPECT_EQ(driver->polarity(), activeHi);
    Kiv::Ptr<Fru::Ham> pin = driver->ham();
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->name(), "fan0GpoImpl");
    EXPECT_EQ(pin->kind(), Fru::HamType(0));
    // The pin window lies on the configured window and not straight on the chip; its offset is
    // 0x100 + 5.
    EXPECT_EQ(pin->base(), sim.window());
    EXPECT_EQ(pin->offset(), 0x105u);
    EXPECT_EQ(pin->size(), 0u);
    EXPECT_EQ(pin->filename(), "");
    EXPECT_EQ(pin->parentRaw(), driver.ptr());

    Kiv::Ptr<GpoHamImplPresentReactor> reactor = driver->gpoHamImplPresentReactor();
    ASSERT_TRUE(reactor);
    EXPECT_EQ(reactor->hamImpl(), sim.chip().hamImpl().ptr()) << "bound to the configured window, not the pin window";
    EXPECT_EQ(reactor->gpoImpl(), driver);
    EXPECT_TRUE(reactor->hasNotificationActive());
}

TEST(Sb820GpoMakeImpl, TracesTheDriverOffsetAndWindow) {
    Sb820Sim sim = unmadeFan0();
    TestSupport::TraceCapture trace("Sb820Hw", 9);
    Kiv::Ptr<Sb820Gpo> gpo = sim.gpo("fan0");
    gpo->doMakeImpl();
    ASSERT_EQ(trace.lines().size(), 1u);
    TestSupport::TracedLine const& line = trace.lines()[0];
    std::string const window = Kiv::valueToStrep(gpo->ham()).str();
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // window's text is not spelled out but taken from valueToStrep, for the comparison below too.
    EXPECT_EQ(window.rfind("Fru::Ham('sb820/sb820' #", 0), 0u) << window;
    EXPECT_EQ(line.text, "making fan0_sb820GpoImpl @ offset= 5 and ham: " + window);
    EXPECT_EQ(line.line, 24u);
    EXPECT_EQ(line.function, "doMakeImpl");
    EXPECT_EQ(line.source, "HwSb820");
}

// Bit 5 from the direction, every other bit as read.
struct EnableCase {
    char const* name;
    Direction direction;
    std::uint8_t before, after;
};
void PrintTo(EnableCase const& c, std::ostream* os) { *os << c.name; }
// Bit 5 is 0x20; it is set for an input and cleared for an output, so 0xDF becomes 0xFF and 0xFF
// becomes 0xDF. In outputKeepsBit6 the byte does not change, yet the test still expects the write.
EnableCase const enableCases[] = {
    {"inputTurnsTheDriverOff", input, 0x00, 0x20},
    {"inputKeepsTheOtherBits", input, 0xDF, 0xFF},
    {"outputTurnsTheDriverOn", output, 0xFF, 0xDF},
    {"outputKeepsBit6", output, 0x40, 0x40},
    {"outputFromOff", output, 0x20, 0x00},
};

class Sb820GpoOutputEnable : public testing::TestWithParam<std::tuple<WindowKind, EnableCase>> {
protected:
    WindowKind const kind = std::get<0>(GetParam());
    EnableCase const& c = std::get<1>(GetParam());
    // The starting byte goes in through the builder and the driver is left out, so the log holds
    // just the accesses of the doMakeImpl call in the test.
    Sb820Sim sim = Sb820SimBuilder()
                       .window(kind)
                       .pinByte(5, c.before)
                       .gpo("fan0", c.direction, activeLo, 5)
                       .withoutDrivers()
                       .build();
};

TEST_P(Sb820GpoOutputEnable, IsProgrammedByOneReadAndOneWrite) {
    sim.gpo("fan0")->doMakeImpl();
    EXPECT_EQ(sim.pinByte(5), c.after);
    if (kind == WindowKind::recorded) {
        EXPECT_EQ(sim.accesses(), (std::vector<HamAccess>{{HamAccess::read, pinAt, c.before},
                                                          {HamAccess::write, pinAt, c.after}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Sb820GpoOutputEnable,
                         testing::Combine(testing::ValuesIn(TestSupport::windowKinds), testing::ValuesIn(enableCases)),
                         [](auto const& info) {
                             return TestSupport::windowKindName(std::get<0>(info.param)) +
                                    ("_" + std::string(std::get<1>(info.param).name));
                         });

// What a refused doMakeImpl must leave: no driver, nothing observing the
// chip, the chip's bytes untouched.
void expectNothingMade(Sb820Sim const& sim, std::vector<std::uint8_t> const& bytesBefore) {
    EXPECT_EQ(sim.gpo("fan0")->impl(), nullptr);
    // A reactor and a pin window's view each observe the chip's implementation while they live, so
    // an empty list shows that neither is left.
    EXPECT_TRUE(sim.chip().hamImpl()->kivNotifieeList().empty()) << "a reactor or a pin window was left behind";
    EXPECT_TRUE(sim.accesses().empty());
    // The whole chip is compared, not just the pin byte, so that a change at a wrong address shows
    // as well.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < sim.chip().bytes(); ++i) bytes.push_back(sim.chip().byte(i));
    EXPECT_EQ(bytes, bytesBefore);
}

std::vector<std::uint8_t> patterned(SimulatedChip& chip) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < chip.bytes(); ++i) {
        // The factor 7 is odd, so 256 consecutive bytes get 256 different values and neighbours
        // never look alike. The cast keeps the low eight bits: byte 0x105 gets 261 * 7 + 1 = 1828,
        // which is 0x724 and is stored as 0x24.
        chip.byteIs(i, std::uint8_t(i * 7 + 1));
        bytes.push_back(std::uint8_t(i * 7 + 1));
    }
    return bytes;
}

TEST(Sb820GpoMakeImpl, AnUnknownDirectionIsRefusedBeforeAnyAccess) {
    // The recorded kind is used because its log can show that not even a read took place.
    Sb820Sim sim = unmadeFan0(static_cast<Direction>(7), activeLo, WindowKind::recorded);
    std::vector<std::uint8_t> const before = patterned(sim.chip());
    try {
        sim.gpo("fan0")->doMakeImpl();
        FAIL() << "an unknown direction was programmed";
    } catch (Kiv::InternalException const& e) {
        EXPECT_EQ(e.condition(), "0");
        EXPECT_EQ(e.source(), "HwSb820");
        EXPECT_EQ(e.line(), 34u);
        EXPECT_EQ(e.function(), "virtual void Hardware::Sb820::Sb820Gpo::doMakeImpl()");
    }
    expectNothingMade(sim, before);
}

// The configuration takes any offset; only a driver is refused a pin byte
// outside the GPIO block, which would be another register of the chip.
TEST(Sb820GpoMakeImpl, AnOffsetOutsideTheGpioBlockIsRefusedBeforeADriverIsMade) {
    struct Case {
        unsigned int offset;
        char const* refusal;
    };
    // The pin byte is at 0x100 + offset, so 256 is the first offset past the block: 0x100 + 0x100
    // = 0x200. The last two rows need the sum taken in more than 32 bits: 0xFFFFFF00 + 0x100 would
    // otherwise wrap to 0, and the message would name the wrong address.
    Case const cases[] = {
        {0x100, "GPO fan0: offset 256 puts its pin byte at 0x200, outside the GPIO block 0x100..0x1ff"},
        {0xEFF, "GPO fan0: offset 3839 puts its pin byte at 0xfff, outside the GPIO block 0x100..0x1ff"},
        {0xFFFFFF00u, "GPO fan0: offset 4294967040 puts its pin byte at 0x100000000, outside the GPIO block "
                      "0x100..0x1ff"},
        {0xFFFFFFFFu, "GPO fan0: offset 4294967295 puts its pin byte at 0x1000000ff, outside the GPIO block "
                      "0x100..0x1ff"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.offset);
        Sb820Sim sim =
            Sb820SimBuilder().window(WindowKind::recorded).gpo("fan0", output, activeLo, c.offset).withoutDrivers().build();
        ASSERT_EQ(sim.gpo("fan0")->offset(), c.offset);
        std::vector<std::uint8_t> const before = patterned(sim.chip());
        TestSupport::TraceCapture trace("Sb820Hw", 9);
        try {
            sim.gpo("fan0")->doMakeImpl();
            // ADD_FAILURE goes on where FAIL would return, so the remaining offsets are still
            // tried.
            ADD_FAILURE() << "a driver was given a pin byte outside the block";
        } catch (Kiv::RangeException const& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.refusal));
        }
        expectNothingMade(sim, before);
        EXPECT_TRUE(trace.lines().empty());
    }
}

TEST(Sb820GpoMakeImpl, TheLastByteOfTheGpioBlockIsAPinByte) {
    // Offset 0xFF gives 0x1FF, the last address the range check lets through. build() makes the
    // driver here, and as an output it clears bit 5: 0xFF becomes 0xDF.
    Sb820Sim sim = Sb820SimBuilder().pinByte(0xFF, 0xFF).gpo("last", output, activeLo, 0xFF).build();
    EXPECT_EQ(sim.chip().byte(0x1FF), 0xDF);
    EXPECT_EQ(sim.chip().byte(0x200), 0x00);
}

// A window that ends before the pin byte refuses the read: the driver that
// would have been published without its reactor and its output enable is
// dropped instead.
TEST(Sb820GpoMakeImpl, AWindowTooSmallForThePinLeavesTheGpoWithoutADriver) {
    for (WindowKind kind : TestSupport::windowKinds) {
        SCOPED_TRACE(TestSupport::windowKindName(kind));
        // 0x100 + 0x90 = 0x190 is inside the GPIO block, so the offset check passes, but the
        // window ends at 0x180. The failure therefore comes later than in the tests above, from
        // the read of the pin byte.
        Sb820Sim sim =
            Sb820SimBuilder().window(kind).windowSize(0x180).gpo("fan0", output, activeLo, 0x90).withoutDrivers().build();
        std::vector<std::uint8_t> const before = patterned(sim.chip());
        TestSupport::TraceCapture trace("Sb820Hw", 9);
        EXPECT_THROW(sim.gpo("fan0")->doMakeImpl(), Kiv::RangeException);
        expectNothingMade(sim, before);
        EXPECT_TRUE(trace.lines().empty());
    }
}

// The published driver, its reactor bound, active and observing the chip,
// and its pin working.
void expectInService(Sb820Sim const& sim, Kiv::Ptr<Sb820GpoImpl> const& driver) {
    // This needs fan0 to be an active-low output at offset 5, as the bytes below assume. A failed
    // ASSERT ends just this helper; the calling test goes on.
    ASSERT_EQ(sim.driver("fan0"), driver);
    Kiv::Ptr<GpoHamImplPresentReactor> reactor = driver->gpoHamImplPresentReactor();
    ASSERT_TRUE(reactor);
    EXPECT_TRUE(reactor->hasNotificationActive());
    EXPECT_EQ(reactor->hamImpl(), sim.chip().hamImpl().ptr());
    EXPECT_TRUE(sim.chip().hamImpl()->kivNotifieeList().contains(reactor.ptr()));
    // The presence is flipped instead of set to a fixed value, so that a driver whose reactor does
    // not pass the change on is left with the old value. It stays flipped until the next call
    // flips it back.
    sim.chip().hamImpl()->hardwarePresentIs(!driver->hardwarePresent());
    EXPECT_EQ(driver->hardwarePresent(), sim.chip().hamImpl()->hardwarePresent());
    sim.pinByteIs(5, 0xFF);
    driver->doSet();
    EXPECT_EQ(sim.pinByte(5), 0xBF);
    sim.pinByteIs(5, 0x00);
}

// Fails each allocation of a second doMakeImpl in turn: the first driver
// stays published and working, and the pin byte is not written.
TEST(Sb820GpoMakeImpl, AFailedRemakeLeavesThePublishedDriverInService) {
    Sb820Sim sim = Sb820SimBuilder().window(WindowKind::recorded).gpo("fan0", output, activeLo, 5).build();
    Kiv::Ptr<Sb820Gpo> gpo = sim.gpo("fan0");
    Kiv::Ptr<Sb820GpoImpl> const first = sim.driver("fan0");
    std::size_t const observers = sim.chip().hamImpl()->kivNotifieeList().count();   // its reactor and pin window
    int failures = 0;
    // The loop has no bound of its own: it ends with the first attempt that needs fewer than nth
    // allocations and so completes. That attempt is the remake checked after the loop.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth);
        // Bit 5 is set so that programming the output shows: a completed remake turns 0x20 into
        // 0x00, a failed one has to leave 0x20.
        sim.pinByteIs(5, 0x20);
        // The log is emptied for each attempt, because expectInService drives the pin and its
        // write would count against the next one.
        sim.chip().accessesClear();
        {
            TestSupport::AllocationFailure fail(nth);
            try {
                gpo->doMakeImpl();
            } catch (std::bad_alloc const&) {
                ASSERT_TRUE(fail.failed());
                EXPECT_EQ(sim.pinByte(5), 0x20);
                // Reads are allowed, as the byte may have been read before the allocation failed.
                // A write would already have touched the pin of the driver in service.
                for (HamAccess const& access : sim.accesses())
                    EXPECT_NE(access.kind, HamAccess::write) << "the byte was written";
                ++failures;
                EXPECT_EQ(sim.chip().hamImpl()->kivNotifieeList().count(), observers) << "something was left behind";
                expectInService(sim, first);
                continue;
            }
            // Reached when nothing was thrown. If the nth allocation did fail, doMakeImpl hid it,
            // and leaving the loop would pass off that attempt as a complete remake.
            ASSERT_FALSE(fail.failed()) << "a failed allocation was swallowed";
        }
        break;
    }
    // Guards against a loop that ends at once because no allocation was made to fail, which would
    // leave the checks in the handler unrun.
    EXPECT_GT(failures, 0);
    EXPECT_NE(sim.driver("fan0"), first);
    // The test still holds first, so the old driver lives on and can be asked for its reactor.
    EXPECT_EQ(first->gpoHamImplPresentReactor(), nullptr) << "the replaced driver keeps its reactor";
    EXPECT_EQ(sim.pinByte(5), 0x00);
    expectInService(sim, sim.driver("fan0"));
}

TEST(Sb820GpoMakeImpl, WithoutAWindowImplementationPublishesTheDriverAndStops) {
    for (bool hasWindow : {false, true}) {
        SCOPED_TRACE(hasWindow ? "a window without an implementation" : "no window");
        Sb820Sim sim = unmadeFan0();
        sim.window()->hamImplIs(nullptr);
        // The sim's fan0 is configured with a window, so the case without one uses a GPO made by
        // hand, outside the configuration.
        Kiv::Ptr<Sb820Gpo> gpo =
            hasWindow ? sim.gpo("fan0") : Kiv::Ptr<Sb820Gpo>(new Sb820Gpo("fan0", output, nullptr, 5, activeLo));
        TestSupport::TraceCapture trace("Sb820Hw", 9);
        ObjectWatch watch;
        gpo->doMakeImpl();
        Kiv::Ptr<Sb820GpoImpl> driver = driverOf(*gpo);
        ASSERT_TRUE(driver);
        // With no implementation to observe, the driver is published without a reactor, but its
        // trace line is still written.
        EXPECT_EQ(driver->gpoHamImplPresentReactor(), nullptr);
        EXPECT_EQ(trace.lines().size(), 1u);
        watch.watch(*driver);
        // The references are dropped one after another: the test's to the driver, the
        // configuration's to the GPO, then the test's to the GPO. For the hand-made GPO, gpoDel
        // removes the sim's own fan0 instead, and the driver goes with the last step.
        driver = nullptr;
        sim.config()->gpoDel("fan0");
        gpo = nullptr;
        EXPECT_EQ(watch.live(), 0u);
    }
}

TEST(Sb820GpoMakeImpl, TheDriverFollowsTheConfiguredWindowsHardwarePresence) {
    Sb820Sim sim = Sb820SimBuilder().hardwarePresent(true).gpo("fan0", output, activeLo, 5).build();
    Kiv::Ptr<Sb820GpoImpl> driver = sim.driver("fan0");
    EXPECT_TRUE(driver->hardwarePresent()) << "the state is copied when the reactor starts";
    sim.chip().hamImpl()->hardwarePresentIs(false);
    EXPECT_FALSE(driver->hardwarePresent());
    sim.chip().hamImpl()->hardwarePresentIs(true);
    EXPECT_TRUE(driver->hardwarePresent());
}

TEST(Sb820GpoMakeImpl, AssertingThroughTheFruHandleDrivesThePin) {
    Sb820Sim sim =
        Sb820SimBuilder().window(WindowKind::file).pinByte(5, 0xFF).gpo("fan0", output, activeLo, 5).withoutDrivers().build();
    Kiv::Ptr<Fru::Gpo> gpo = sim.gpo("fan0");
    gpo->assertedIs(true);   // makes the driver: bit 5 cleared; then active low
    // 0xFF loses bit 5 when the output is enabled, giving 0xDF, then bit 6 when it is driven low,
    // giving 0x9F. Deasserting puts back just bit 6.
    EXPECT_EQ(sim.pinByte(5), 0x9F);
    gpo->assertedIs(false);
    EXPECT_EQ(sim.pinByte(5), 0xDF);
}

// Every object doMakeImpl makes, for counting.
void watchDriverOf(Sb820Gpo const& gpo, ObjectWatch& watch) {
    // The pointers are used unchecked, so the GPO needs a driver with a reactor and a pin window
    // that has an implementation, as a completed doMakeImpl on a working window gives. The local
    // driver pointer is gone on return and keeps nothing alive.
    Kiv::Ptr<Sb820GpoImpl> driver = driverOf(gpo);
    watch.watch(*driver);
    watch.watch(*driver->ham());
    watch.watch(*driver->ham()->hamImpl());   // the pin window's view of the chip
    watch.watch(*driver->gpoHamImplPresentReactor());
}

TEST(Sb820GpoLifetime, EveryDroppedDriverIsFreedWithItsReactorAndWindow) {
    Sb820Sim sim = unmadeFan0();
    Kiv::Ptr<Sb820Gpo> gpo = sim.gpo("fan0");
    ObjectWatch first, second;

    gpo->doMakeImpl();
    watchDriverOf(*gpo, first);
    EXPECT_EQ(first.live(), 4u);

    gpo->doMakeImpl();
    watchDriverOf(*gpo, second);
    // Zero means that the driver, its reactor and its window do not keep one another alive through
    // a cycle of references once the GPO has let go.
    EXPECT_EQ(first.live(), 0u) << "the replaced driver is still alive";
    EXPECT_EQ(second.live(), 4u);
    // The chip is observed by the new reactor and by its pin window's view.
    EXPECT_EQ(sim.chip().hamImpl()->kivNotifieeList().count(), 2u);

    gpo->implIs(nullptr);
    EXPECT_EQ(second.live(), 0u);

    ObjectWatch third;
    gpo->doMakeImpl();
    watchDriverOf(*gpo, third);
    // The GPO is watched too, as a fifth object; it can be freed only when both the configuration
    // and the test have let go of it.
    third.watch(*gpo);
    sim.config()->gpoDel("fan0");
    gpo = nullptr;
    EXPECT_EQ(third.live(), 0u) << "dropping the GPO leaves its driver behind";
    EXPECT_TRUE(sim.chip().hamImpl()->kivNotifieeList().empty());
}

TEST(Sb820GpoLifetime, ADriverHeldElsewhereOutlivesItsGpoWithoutItsReactor) {
    Sb820Sim sim = Sb820SimBuilder().gpo("fan0", output, activeLo, 5).build();
    Kiv::Ptr<Sb820GpoImpl> driver = sim.driver("fan0");
    sim.config()->gpoDel("fan0");
    // The reactor goes with the GPO, while the driver keeps its pin window and can still drive the
    // pin.
    EXPECT_EQ(driver->gpoHamImplPresentReactor(), nullptr);
    driver->doSet();
    EXPECT_EQ(sim.pinByte(5), 0x00);
    // The first doSet started from 0x00, where clearing bit 6 changes nothing. From 0x40, an
    // active-low set has to bring the byte to 0x00.
    sim.pinByteIs(5, 0x40);
    driver->doSet();
    EXPECT_EQ(sim.pinByte(5), 0x00);
}

TEST(Sb820GpoAttributes, AreFixedAtCreationAndNamedByTheirIds) {
    SimulatedChip chip;
    Kiv::Ptr<Sb820Gpo> gpo(new Sb820Gpo("fan1", input, chip.ham(), 9, activeHi));
    EXPECT_EQ(gpo->fwkKey(), "fan1");
    EXPECT_EQ(gpo->direction(), input);
    EXPECT_EQ(gpo->ham(), chip.ham());
    EXPECT_EQ(gpo->offset(), 9u);
    EXPECT_EQ(gpo->polarity(), activeHi);
    EXPECT_EQ(gpo->fwkHmNext, nullptr);
    EXPECT_TRUE(gpo->kivHasAttrLogInterface());
    // The same number can name another attribute in another class: 387 is ham here but direction
    // in the driver.
    std::pair<Kiv::AttributeId, char const*> const cases[] = {
        {386, "direction"}, {387, "ham"}, {388, "offset"}, {389, "polarity"},
        {259, "activeType"}, {261, "doMakeImpl"}, {6, "isNondestructing"},
    };
    for (auto const& [id, text] : cases) EXPECT_EQ(gpo->attributeString(id), text) << id;
}

} // namespace
