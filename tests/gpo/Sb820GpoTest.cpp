// The GPO configuration entity: driver creation in doMakeImpl, and that
// every driver, reactor and pin window it makes is freed when dropped.
#include "PinChip.h"

#include "support/ObjectWatch.h"
#include "support/TraceCapture.h"

#include "gpo/Sb820Gpo.h"
#include "gpo/Sb820GpoImpl.h"

#include <Fru/PciHam.h>

#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using GpoTest::Chip;
using TestSupport::HamAccess;
using TestSupport::ObjectWatch;
using TestSupport::SimulatedChip;

constexpr std::uint32_t pinAt = SimulatedChip::pinBase + 5;

Kiv::Ptr<Sb820Gpo> fan0(Kiv::Ptr<Fru::Ham> const& ham, Direction direction = output, Polarity polarity = activeLo) {
    return Kiv::Ptr<Sb820Gpo>(new Sb820Gpo("fan0", direction, ham, 5, polarity));
}

Kiv::Ptr<Sb820GpoImpl> driverOf(Sb820Gpo const& gpo) { return Kiv::dynamicPtrCast<Sb820GpoImpl>(gpo.impl()); }

TEST(Sb820GpoMakeImpl, MakesTheDriverAndItsPinWindow) {
    SimulatedChip chip;
    Kiv::Ptr<Sb820Gpo> gpo = fan0(chip.ham(), input, activeHi);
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
    EXPECT_EQ(pin->base(), chip.ham());
    EXPECT_EQ(pin->offset(), 0x105u);
    EXPECT_EQ(pin->size(), 0u);
    EXPECT_EQ(pin->filename(), "");
    EXPECT_EQ(pin->parentRaw(), driver.ptr());

    Kiv::Ptr<GpoHamImplPresentReactor> reactor = driver->gpoHamImplPresentReactor();
    ASSERT_TRUE(reactor);
    EXPECT_EQ(reactor->hamImpl(), chip.hamImpl().ptr()) << "bound to the configured window, not the pin window";
    EXPECT_EQ(reactor->gpoImpl(), driver);
    EXPECT_TRUE(reactor->hasNotificationActive());
}

TEST(Sb820GpoMakeImpl, TracesTheDriverOffsetAndWindow) {
    SimulatedChip chip;
    TestSupport::TraceCapture trace("Sb820Hw", 9);
    Kiv::Ptr<Sb820Gpo> gpo = fan0(chip.ham());
    gpo->doMakeImpl();
    ASSERT_EQ(trace.lines().size(), 1u);
    TestSupport::TracedLine const& line = trace.lines()[0];
    std::string const window = Kiv::valueToStrep(gpo->ham()).str();
    EXPECT_EQ(window.rfind("Fru::Ham('sb820' #", 0), 0u) << window;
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
EnableCase const enableCases[] = {
    {"inputTurnsTheDriverOff", input, 0x00, 0x20},
    {"inputKeepsTheOtherBits", input, 0xDF, 0xFF},
    {"outputTurnsTheDriverOn", output, 0xFF, 0xDF},
    {"outputKeepsBit6", output, 0x40, 0x40},
    {"outputFromOff", output, 0x20, 0x00},
};

class Sb820GpoOutputEnable : public testing::TestWithParam<std::tuple<Chip, EnableCase>> {
protected:
    Chip const chipKind = std::get<0>(GetParam());
    EnableCase const& c = std::get<1>(GetParam());
    SimulatedChip chip{GpoTest::backingOf(chipKind), GpoTest::accessOf(chipKind)};
};

TEST_P(Sb820GpoOutputEnable, IsProgrammedByOneReadAndOneWrite) {
    chip.byteIs(pinAt, c.before);
    fan0(chip.ham(), c.direction)->doMakeImpl();
    EXPECT_EQ(chip.byte(pinAt), c.after);
    if (chipKind == Chip::recorded) {
        EXPECT_EQ(chip.accesses(), (std::vector<HamAccess>{{HamAccess::read, pinAt, c.before},
                                                           {HamAccess::write, pinAt, c.after}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Sb820GpoOutputEnable,
                         testing::Combine(testing::Values(Chip::memory, Chip::file, Chip::recorded),
                                          testing::ValuesIn(enableCases)),
                         [](auto const& info) {
                             return GpoTest::chipName(std::get<0>(info.param)) +
                                    ("_" + std::string(std::get<1>(info.param).name));
                         });

TEST(Sb820GpoMakeImpl, AnUnknownDirectionIsRefusedBeforeAnyAccess) {
    SimulatedChip chip(SimulatedChip::Backing::file, SimulatedChip::Access::recorded);
    chip.byteIs(pinAt, 0x5A);
    Kiv::Ptr<Sb820Gpo> gpo = fan0(chip.ham(), static_cast<Direction>(7));
    try {
        gpo->doMakeImpl();
        FAIL() << "an unknown direction was programmed";
    } catch (Kiv::InternalException const& e) {
        EXPECT_EQ(e.condition(), "0");
        EXPECT_EQ(e.source(), "HwSb820");
        EXPECT_EQ(e.line(), 34u);
        EXPECT_EQ(e.function(), "virtual void Hardware::Sb820::Sb820Gpo::doMakeImpl()");
    }
    EXPECT_EQ(chip.byte(pinAt), 0x5A);
    EXPECT_TRUE(chip.accesses().empty());
}

TEST(Sb820GpoMakeImpl, AnOffsetPastTheRegisterSpaceIsRefusedBeforeADriverIsMade) {
    SimulatedChip chip;
    Kiv::Ptr<Sb820Gpo> gpo(new Sb820Gpo("fan0", output, chip.ham(), 0xFFFFFF00u, activeLo));
    EXPECT_THROW(gpo->doMakeImpl(), Kiv::RangeException);
    EXPECT_EQ(gpo->impl(), nullptr);
    EXPECT_EQ(chip.byte(0), 0x00);
}

TEST(Sb820GpoMakeImpl, WithoutAWindowImplementationPublishesTheDriverAndStops) {
    Kiv::Ptr<Fru::PciHam> unattached(new Fru::PciHam("sb820", 0, 4096, "", "sb820", "", {}, {}, false));
    for (Kiv::Ptr<Fru::Ham> ham : {Kiv::Ptr<Fru::Ham>(), Kiv::Ptr<Fru::Ham>(unattached)}) {
        TestSupport::TraceCapture trace("Sb820Hw", 9);
        Kiv::Ptr<Sb820Gpo> gpo = fan0(ham);
        ObjectWatch watch;
        gpo->doMakeImpl();
        Kiv::Ptr<Sb820GpoImpl> driver = driverOf(*gpo);
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->gpoHamImplPresentReactor(), nullptr);
        EXPECT_EQ(trace.lines().size(), 1u);
        watch.watch(*driver);
        driver = nullptr;
        gpo = nullptr;
        EXPECT_EQ(watch.live(), 0u);
    }
}

TEST(Sb820GpoMakeImpl, TheDriverFollowsTheConfiguredWindowsHardwarePresence) {
    SimulatedChip chip;
    chip.hamImpl()->hardwarePresentIs(true);
    Kiv::Ptr<Sb820Gpo> gpo = fan0(chip.ham());
    gpo->doMakeImpl();
    Kiv::Ptr<Sb820GpoImpl> driver = driverOf(*gpo);
    EXPECT_TRUE(driver->hardwarePresent()) << "the state is copied when the reactor starts";
    chip.hamImpl()->hardwarePresentIs(false);
    EXPECT_FALSE(driver->hardwarePresent());
    chip.hamImpl()->hardwarePresentIs(true);
    EXPECT_TRUE(driver->hardwarePresent());
}

TEST(Sb820GpoMakeImpl, AssertingThroughTheFruHandleDrivesThePin) {
    SimulatedChip chip(SimulatedChip::Backing::file);
    chip.pinByteIs(5, 0xFF);
    Kiv::Ptr<Fru::Gpo> gpo = fan0(chip.ham(), output, activeLo);
    gpo->assertedIs(true);   // makes the driver: bit 5 cleared; then active low
    EXPECT_EQ(chip.pinByte(5), 0x9F);
    gpo->assertedIs(false);
    EXPECT_EQ(chip.pinByte(5), 0xDF);
}

// Every object doMakeImpl makes, for counting.
void watchDriverOf(Sb820Gpo const& gpo, ObjectWatch& watch) {
    Kiv::Ptr<Sb820GpoImpl> driver = driverOf(gpo);
    watch.watch(*driver);
    watch.watch(*driver->ham());
    watch.watch(*driver->ham()->hamImpl());   // the pin window's view of the chip
    watch.watch(*driver->gpoHamImplPresentReactor());
}

TEST(Sb820GpoLifetime, EveryDroppedDriverIsFreedWithItsReactorAndWindow) {
    SimulatedChip chip;
    Kiv::Ptr<Sb820Gpo> gpo = fan0(chip.ham());
    ObjectWatch first, second;

    gpo->doMakeImpl();
    watchDriverOf(*gpo, first);
    EXPECT_EQ(first.live(), 4u);

    gpo->doMakeImpl();
    watchDriverOf(*gpo, second);
    EXPECT_EQ(first.live(), 0u) << "the replaced driver is still alive";
    EXPECT_EQ(second.live(), 4u);
    // The chip is observed by the new reactor and by its pin window's view.
    EXPECT_EQ(chip.hamImpl()->kivNotifieeList().count(), 2u);

    gpo->implIs(nullptr);
    EXPECT_EQ(second.live(), 0u);

    ObjectWatch third;
    gpo->doMakeImpl();
    watchDriverOf(*gpo, third);
    third.watch(*gpo);
    gpo = nullptr;
    EXPECT_EQ(third.live(), 0u) << "dropping the GPO leaves its driver behind";
    EXPECT_TRUE(chip.hamImpl()->kivNotifieeList().empty());
}

TEST(Sb820GpoLifetime, ADriverHeldElsewhereOutlivesItsGpoWithoutItsReactor) {
    SimulatedChip chip;
    Kiv::Ptr<Sb820Gpo> gpo = fan0(chip.ham());
    gpo->doMakeImpl();
    Kiv::Ptr<Sb820GpoImpl> driver = driverOf(*gpo);
    gpo = nullptr;
    EXPECT_EQ(driver->gpoHamImplPresentReactor(), nullptr);
    driver->doSet();
    EXPECT_EQ(chip.pinByte(5), 0x00);
    chip.pinByteIs(5, 0x40);
    driver->doSet();
    EXPECT_EQ(chip.pinByte(5), 0x00);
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
    std::pair<Kiv::AttributeId, char const*> const cases[] = {
        {386, "direction"}, {387, "ham"}, {388, "offset"}, {389, "polarity"},
        {259, "activeType"}, {261, "doMakeImpl"}, {6, "isNondestructing"},
    };
    for (auto const& [id, text] : cases) EXPECT_EQ(gpo->attributeString(id), text) << id;
}

} // namespace
