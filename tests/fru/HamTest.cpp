// Register windows: configuration only, and windows made on a base window.
#include "support/SimulatedChip.h"

#include <Fru/Ham.h>
#include <Fru/MemoryHamImpl.h>
#include <Fru/PciHam.h>

#include <Kiv/Exception.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using TestSupport::SimulatedChip;
using Access = SimulatedChip::Access;
using Backing = SimulatedChip::Backing;
using testing::HasSubstr;

// Makes a window with no file of its own, whose bytes come from base. A size of 0 means up to the
// end of the base: at 0x105 on a 4096-byte chip that gives 4096 - 261 = 3835 bytes.
Kiv::Ptr<Fru::Ham> windowOn(Kiv::Ptr<Fru::Ham> const& base, std::uint32_t offset, std::uint32_t size,
                            char const* name = "pin") {
    return Kiv::Ptr<Fru::Ham>(new Fru::Ham(name, Fru::memoryHam, base, offset, size, ""));
}

TEST(PciHamTest, IsConfigurationOnlyAndKeepsItsParameters) {
    // The paths are meant to name nothing that exists, so a constructor that tried to open or read
    // them would have nothing to work with.
    Kiv::Ptr<Fru::PciHam> ham(new Fru::PciHam("sb820", 0x10, 0x1000, "/nonexistent/resource0", "dev",
                                              "/nonexistent", {0, 0, 0x14, 0}, {0x1002, 0x4385}, true));
    EXPECT_EQ(ham->hamImpl(), nullptr) << "nothing is opened until an implementation is attached";
    EXPECT_EQ(ham->name(), "sb820");
    EXPECT_EQ(ham->kind(), Fru::pciResourceHam);
    EXPECT_EQ(ham->base(), nullptr);
    EXPECT_EQ(ham->offset(), 0x10u);
    EXPECT_EQ(ham->size(), 0x1000u);
    EXPECT_EQ(ham->filename(), "/nonexistent/resource0");
    EXPECT_EQ(ham->deviceName(), "dev");
    EXPECT_EQ(ham->pciDeviceStatusDirName(), "/nonexistent");
    EXPECT_EQ(ham->address(), Inventory::PciAddress(0, 0, 0x14, 0));
    EXPECT_EQ(ham->pciId(), Inventory::PciId(0x1002, 0x4385));
    EXPECT_TRUE(ham->terminateOnHardwareRemoval());
    // The first id belongs to PciHam and the second to its base class Ham, and a PciHam must name
    // both.
    EXPECT_EQ(ham->attributeString(Fru::PciHam::AttrId::pciDeviceStatusDirName), "pciDeviceStatusDirName");
    EXPECT_EQ(ham->attributeString(Fru::Ham::AttrId::filename), "filename");
}

// A window made on the chip's window, over every way of serving the chip.
class OffsetWindow : public testing::TestWithParam<std::tuple<Backing, Access>> {
protected:
    SimulatedChip chip{std::get<0>(GetParam()), std::get<1>(GetParam())};

    std::vector<std::uint8_t> allBytes() const {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < SimulatedChip::size; ++i) bytes.push_back(chip.byte(i));
        return bytes;
    }
};

TEST_P(OffsetWindow, ServesTheBaseBytesFromItsOffset) {
    // Window byte 1 is chip byte 0x106 and window byte 0 is 0x105. The byte before the window,
    // 0x104, must stay untouched.
    Kiv::Ptr<Fru::Ham> pin = windowOn(chip.ham(), 0x105, 0);
    chip.byteIs(0x106, 0x77);
    std::uint8_t value = 0;
    pin->hamImpl()->read8(1, value);
    EXPECT_EQ(value, 0x77);
    pin->hamImpl()->write8(0, 0x20);
    EXPECT_EQ(chip.byte(0x105), 0x20);
    EXPECT_EQ(chip.byte(0x104), 0x00);

    // A window on that window adds the offsets.
    Kiv::Ptr<Fru::Ham> inner = windowOn(pin, 2, 1, "inner");
    // 0x105 + 2 + 0 is chip byte 0x107.
    inner->hamImpl()->write8(0, 0x99);
    EXPECT_EQ(chip.byte(0x107), 0x99);
}

TEST_P(OffsetWindow, AccessOutsideTheWindowOrItsBaseIsRefusedAndTouchesNothing) {
    struct Case {
        std::uint32_t offset, size, access;
        char const* refusal;
    };
    // Two limits are tested, the window's own size and then the base's. In the third case offset
    // 0x10 is within the window's 0x20 bytes, but 0xFF0 + 0x10 is 4096, one past the base. In the
    // fourth the window starts beyond the base, so its size must come out as 0 and not as 4096 -
    // 8192 wrapped round to a huge number.
    Case const cases[] = {
        {0x105, 0, SimulatedChip::size - 0x105, "outside the register window 'pin' of 3835 bytes"},
        {0x105, 4, 4, "outside the register window 'pin' of 4 bytes"},
        {0xFF0, 0x20, 0x10, "is at offset 4096 of its base 'sb820', outside its 4096 bytes"},
        {0x2000, 0, 0, "outside the register window 'pin' of 0 bytes"},
        {0x2000, 4, 0, "is at offset 8192 of its base 'sb820'"},
    };
    std::vector<std::uint8_t> const before = allBytes();
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "window at " << c.offset << " of " << c.size << ", access " << c.access);
        // Even a window that lies beyond its base yields an implementation, as refusal happens at
        // each access. The window itself is a temporary that goes at the end of this statement, so
        // the accesses below rely on impl alone.
        Kiv::Ptr<Fru::HamImpl> impl = windowOn(chip.ham(), c.offset, c.size)->hamImpl();
        std::uint8_t value = 0x33;
        try {
            impl->read8(c.access, value);
            ADD_FAILURE() << "read8 was served";
        } catch (Kiv::RangeException const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.refusal));
        }
        EXPECT_EQ(value, 0x33);
        EXPECT_THROW(impl->write8(c.access, 0xFF), Kiv::RangeException);
    }
    EXPECT_EQ(allBytes(), before);
    // The bytes that allBytes has just read through chip.byte do not count as accesses here; only
    // one that got through a window would.
    EXPECT_TRUE(chip.accesses().empty()) << "a refused access reached the base";
}

// Two backings times two kinds of access give four runs of each test, named by joining the two
// parts.
INSTANTIATE_TEST_SUITE_P(Chips, OffsetWindow,
                         testing::Combine(testing::Values(Backing::memory, Backing::file),
                                          testing::Values(Access::direct, Access::recorded)),
                         [](auto const& info) {
                             return std::string(TestSupport::backingName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == Access::direct ? "Direct" : "Recorded");
                         });

TEST(OffsetWindowTest, AddressesDirectlyAddressableBytesItself) {
    SimulatedChip chip;
    Kiv::Ptr<Fru::HamImpl> view = windowOn(chip.ham(), 0x105, 0)->hamImpl();
    // Comparing pointers shows that the view addresses the chip's own bytes at an offset and holds
    // no copy of them.
    EXPECT_EQ(view->bytes(), chip.hamImpl()->bytes() + 0x105);
    EXPECT_EQ(view->size(), SimulatedChip::size - 0x105);
}

TEST(OffsetWindowTest, IsMadeOnceAndRemadeOnlyWhenTheBaseImplementationChanges) {
    SimulatedChip chip;
    Kiv::Ptr<Fru::Ham> base = chip.ham();
    Kiv::Ptr<Fru::Ham> pin = windowOn(base, 0x105, 0);
    // A raw pointer, so the test holds no reference of its own. The comparisons below show that
    // pin keeps the view and hands out the same one each time.
    Fru::HamImpl* first = pin->hamImplRaw();
    EXPECT_EQ(pin->hamImplRaw(), first);
    EXPECT_EQ(pin->hamImpl(), first);
    // A window with no connection to pin or its base: attaching an implementation to it must not
    // make pin build a new view.
    Kiv::Ptr<Fru::Ham> unrelated = windowOn(nullptr, 0, 0, "unrelated");
    unrelated->hamImplIs(Kiv::Ptr<Fru::HamImpl>(new Fru::MemoryHamImpl("unrelated", 1)));
    EXPECT_EQ(pin->hamImplRaw(), first) << "an attachment elsewhere remade the view";

    Kiv::Ptr<Fru::HamImpl> other(new Fru::MemoryHamImpl("other", 0x200));
    // From here on pin has to serve other, so the view is asked for again and first is not used
    // any more. 0x105 lies within the 0x200 bytes of other.
    base->hamImplIs(other);
    pin->hamImpl()->write8(0, 0x42);
    EXPECT_EQ(other->bytes()[0x105], 0x42);
    EXPECT_EQ(chip.byte(0x105), 0x00);

    // Without an implementation on the base there is nothing to view, and the result is null
    // rather than an exception. A window with no base at all behaves the same.
    base->hamImplIs(nullptr);
    EXPECT_EQ(pin->hamImpl(), nullptr);
    EXPECT_EQ(windowOn(nullptr, 0x105, 0)->hamImpl(), nullptr);

    // An implementation attached to the window itself takes precedence.
    base->hamImplIs(chip.hamImpl());
    // The base has its implementation back, so a view could be made, but the one set on the window
    // itself is returned.
    pin->hamImplIs(other);
    EXPECT_EQ(pin->hamImpl(), other);
}

TEST(OffsetWindowTest, FollowsTheHardwarePresenceOfItsBase) {
    SimulatedChip chip;
    chip.hamImpl()->hardwarePresentIs(true);
    Kiv::Ptr<Fru::HamImpl> view = windowOn(chip.ham(), 0x105, 0)->hamImpl();
    EXPECT_TRUE(view->hardwarePresent());
    // The same view is asked before and after the change, so presence must not be fixed at the
    // moment the view is made.
    chip.hamImpl()->hardwarePresentIs(false);
    EXPECT_FALSE(view->hardwarePresent());
}

} // namespace
