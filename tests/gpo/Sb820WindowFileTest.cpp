// An SB820 on a window file: opening it changes nothing, pin drivers are the
// configured GPOs' own, and every byte read or written is the file's.
#include "entities/Sb820Config.h"
#include "gpo/Sb820Gpo.h"
#include "gpo/Sb820PinRegister.h"
#include "gpo/Sb820WindowFile.h"

#include <Kiv/Exception.h>
#include <Kiv/Format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;

// The decoding, bit by bit.
static_assert(Sb820PinRegister::decoded(0x00) == Sb820PinRegister::Fields{output, false, false});
// Bit 0x20 alone turns the direction to input; 0x40 and 0x80 each set one of the two flags.
static_assert(Sb820PinRegister::decoded(0x20) == Sb820PinRegister::Fields{input, false, false});
static_assert(Sb820PinRegister::decoded(0x40) == Sb820PinRegister::Fields{output, true, false});
static_assert(Sb820PinRegister::decoded(0x80) == Sb820PinRegister::Fields{output, false, true});
static_assert(Sb820PinRegister::decoded(0xff) == Sb820PinRegister::Fields{input, true, true});
// The low five bits take no part: 0x1f decodes like 0x00.
static_assert(Sb820PinRegister::decoded(0x1f) == Sb820PinRegister::Fields{output, false, false});
static_assert(Sb820PinRegister::windowSize == 0x200);

class Sb820WindowFileTest : public testing::Test {
protected:
    std::string const path = testing::TempDir() + "sb820-window-file-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name();

    // Bytes that differ from their neighbours, so a stray write shows.
    Bytes fileIs(std::size_t size) {
        Bytes bytes(size);
        // Neighbours differ by 37 modulo 256, and since 37 is odd a value comes back only after
        // 256 bytes. Byte 0x105, for example, is 5 * 37 + 11 = 196, or 0xC4.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(size));
        return bytes;
    }
    // Reads the file through a stream of its own, so the comparisons show what reached the file
    // and not what the chip's window reports.
    Bytes file() const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(Sb820WindowFileTest, OpeningMapsTheBlockAndWritesNothing) {
    Bytes const before = fileIs(Sb820PinRegister::windowSize);
    Sb820WindowFile chip(path);
    Kiv::Ptr<Fru::PciHam> window = chip.window();
    EXPECT_EQ(window, chip.config()->ham());
    EXPECT_EQ(window->filename().str(), path);
    EXPECT_EQ(window->offset(), 0u);
    EXPECT_EQ(window->size(), Sb820PinRegister::windowSize);
    EXPECT_EQ(window->pciDeviceStatusDirName().str(), "");   // a plain file names no PCI function
    ASSERT_NE(window->hamImpl(), nullptr);
    EXPECT_TRUE(window->hamImpl()->hardwarePresent());
    // Pin bytes fill the upper half of the window: pin 0 is file byte 0x100 and pin 0xff is the
    // last, 0x1ff.
    EXPECT_EQ(chip.pinByte(0), before[0x100]);
    EXPECT_EQ(chip.pinByte(0xff), before[0x1ff]);
    EXPECT_EQ(file(), before);
}

TEST_F(Sb820WindowFileTest, AFileShorterThanTheBlockIsRefusedWithItsPath) {
    fileIs(Sb820PinRegister::windowSize - 1);
    try {
        Sb820WindowFile chip(path);
        FAIL() << "a file without the whole block was opened";
    } catch (Kiv::Exception const& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot map " + path + ": it has 511 bytes, fewer than the 512 bytes"));
    }
}

TEST_F(Sb820WindowFileTest, PinDriversAreTheConfiguredGposOwnOnTheirByte) {
    // A model of the file, changed beside the driver calls. Comparing the whole file with it shows
    // a wrong bit in the pin's byte and a write to another byte alike.
    Bytes expected = fileIs(Sb820PinRegister::windowSize);
    Sb820WindowFile chip(path);

    Kiv::Ptr<Sb820GpoImpl> out = chip.pinDriver(5, output, activeHi);
    Kiv::Ptr<Sb820Gpo> gpo = chip.config()->gpo("pin05");
    ASSERT_NE(gpo, nullptr);
    EXPECT_EQ(gpo->offset(), 5u);
    EXPECT_EQ(gpo->impl(), out);
    EXPECT_EQ(out->name().str(), "pin05_sb820GpoImpl");
    expected[0x105] &= 0xDF;   // doMakeImpl: output driver on
    EXPECT_EQ(file(), expected);
    out->doSet();
    expected[0x105] |= 0x40;
    EXPECT_EQ(file(), expected);

    // The same pin asked for as an input: the GPO is replaced, not refused.
    Kiv::Ptr<Sb820GpoImpl> in = chip.pinDriver(5, input, activeLo);
    // The test still holds the old GPO, so its address cannot be reused and different pointers do
    // mean different objects.
    EXPECT_NE(chip.config()->gpo("pin05"), gpo);
    EXPECT_EQ(in->direction(), input);
    expected[0x105] |= 0x20;
    EXPECT_EQ(file(), expected);
    in->doRead();
    // The byte was 0xC4 and is 0xE4 with the input bit set. Bit 0x80 is high, so an activeLo
    // driver reads false.
    EXPECT_EQ(in->lastReadState(), (expected[0x105] & 0x80) == 0);

    // The same values again: the same GPO, a new driver.
    Kiv::Ptr<Sb820Gpo> kept = chip.config()->gpo("pin05");
    EXPECT_NE(chip.pinDriver(5, input, activeLo), in);
    EXPECT_EQ(chip.config()->gpo("pin05"), kept);
    EXPECT_EQ(chip.config()->gpo("pin05")->impl()->name().str(), "pin05_sb820GpoImpl");
    EXPECT_EQ(Sb820WindowFile::gpoName(0xab).str(), "pinab");
    EXPECT_EQ(file(), expected);
}

TEST_F(Sb820WindowFileTest, AnOffsetOutsideTheBlockIsRefusedWithNothingWritten) {
    // The file is longer than the block, so byte 0x200, where pin offset 0x100 would land, exists:
    // the refusal has to come from the block's limit, and a stray write there would show in the
    // file.
    Bytes const before = fileIs(0x400);
    Sb820WindowFile chip(path);
    // 0x100 is the first offset past the block. Adding 0x100 to 0xffffffff in 32 bits wraps to
    // 0xff, so a check made on the sum would let it through.
    for (std::uint32_t offset : {0x100u, 0xffffffffu}) {
        try {
            chip.pinDriver(offset, output, activeHi);
            FAIL() << "offset " << offset << " was driven";
        } catch (Kiv::RangeException const& e) {
            EXPECT_THAT(e.what(), HasSubstr(Kiv::format("pin offset 0x%x is outside the GPIO block", offset).str()));
        }
        EXPECT_THROW(chip.pinByte(offset), Kiv::RangeException);
    }
    // A refused request leaves no GPO behind in the configuration.
    EXPECT_EQ(chip.config()->gpos(), 0u);
    EXPECT_EQ(file(), before);
}

} // namespace
