// Byte access of the register window implementations, and hardwarePresent.
#include "support/SimulatedChip.h"

#include <Fru/FileHamImpl.h>
#include <Fru/Ham.h>
#include <Fru/HamImpl.h>
#include <Fru/MemoryHamImpl.h>

#include <Kiv/Exception.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TestSupport::SimulatedChip;
using Backing = SimulatedChip::Backing;
using testing::HasSubstr;

// Walks offsets 0 to size - 1 through chip.byte. Two snapshots compare equal only if no register
// ended up with a different value, so a stray write of the value already there would go unseen.
std::vector<std::uint8_t> allBytes(SimulatedChip const& chip) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < SimulatedChip::size; ++i) bytes.push_back(chip.byte(i));
    return bytes;
}

// Each TEST_P on this fixture runs once per Backing, and gtest builds a new fixture for every
// test, so no register value carries over from one test to the next.
class HamImplBytes : public testing::TestWithParam<Backing> {
protected:
    SimulatedChip chip{GetParam()};
};

TEST_P(HamImplBytes, WritesLandInTheRegistersAndRegisterChangesAreRead) {
    Kiv::Ptr<Fru::HamImpl> impl = chip.hamImpl();
    // The neighbours 0x104 and 0x106 are checked below so that a write wider than a byte, or off
    // by one, shows. The second write takes the last valid offset, 4095.
    impl->write8(0x105, 0xA5);
    impl->write8(SimulatedChip::size - 1, 0x5A);
    EXPECT_EQ(chip.byte(0x105), 0xA5);
    EXPECT_EQ(chip.byte(SimulatedChip::size - 1), 0x5A);
    EXPECT_EQ(chip.byte(0x104), 0x00);
    EXPECT_EQ(chip.byte(0x106), 0x00);

    // The other direction: the register changes after impl was obtained, so an implementation that
    // answered from an earlier copy of the bytes would fail here.
    chip.byteIs(0x20, 0x7E);
    std::uint8_t value = 0;
    impl->read8(0x20, value);
    EXPECT_EQ(value, 0x7E);
}

TEST_P(HamImplBytes, AccessOutsideTheWindowIsRefusedAndTouchesNothing) {
    Kiv::Ptr<Fru::HamImpl> impl = chip.hamImpl();
    // Puts a value other than 0xFF and 0x33 in the last valid byte. An access clamped to the end
    // of the window would then either overwrite it with 0xFF or bring 0x11 into value.
    chip.byteIs(SimulatedChip::size - 1, 0x11);
    std::vector<std::uint8_t> const before = allBytes(chip);
    // The first offset past the end, the one after it, and the largest 32-bit offset. For the
    // last, a bounds check that computed offset + 1 in 32 bits would wrap to 0 and let the access
    // through.
    for (std::uint32_t offset : {SimulatedChip::size, SimulatedChip::size + 1, 0xFFFFFFFFu}) {
        std::uint8_t value = 0x33;
        try {
            impl->read8(offset, value);
            ADD_FAILURE() << "read8 at " << offset << " was served";
        } catch (Kiv::RangeException const& e) {
            EXPECT_THAT(e.what(), HasSubstr("is outside the register window 'sb820' of 4096 bytes"));
        }
        EXPECT_EQ(value, 0x33) << "the out-parameter was written";
        EXPECT_THROW(impl->write8(offset, 0xFF), Kiv::RangeException);
    }
    // One comparison after the loop covers the refused writes at all three offsets.
    EXPECT_EQ(allBytes(chip), before);
}

INSTANTIATE_TEST_SUITE_P(Backings, HamImplBytes, testing::Values(Backing::memory, Backing::file),
                         [](auto const& info) { return TestSupport::backingName(info.param); });

// The file a FileHamImpl maps, read with ordinary file I/O.
class FileHamImplTest : public testing::Test {
protected:
    // The running test's name is part of the path, so tests of this fixture do not share a file
    // even when they run side by side in separate processes.
    std::string const path = testing::TempDir() + "fru-file-ham-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name();

    void fileIs(std::size_t size, char fill = '\0') {
        // The stream is a temporary, closed and flushed at the end of the statement, so the file
        // has its full size before a test maps it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, fill);
    }
    std::string file() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Searches /proc/self/maps, where Linux lists this process's mappings. It is a substring
    // search, so a mapped file whose name merely begins with path would count too.
    static bool mapped(std::string const& path) {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(path) != std::string::npos) return true;
        return false;
    }
    // Removing a file that was never created just fails, so tests that make no file need no
    // special case.
    void TearDown() override { std::remove(path.c_str()); }
};

// mmap takes only page-aligned file offsets and 0x1003 is not one, so the implementation has to
// map from an earlier offset and add the difference. Window byte 0 is file byte 0x1003 and window
// byte 3 is 0x1006.
TEST_F(FileHamImplTest, ServesTheFileFromAnUnalignedOffset) {
    std::string content(0x2000, '\0');
    content[0x1003] = 'A';
    content[0x1006] = 'B';
    std::ofstream(path, std::ios::binary) << content;
    Kiv::Ptr<Fru::FileHamImpl> impl(new Fru::FileHamImpl("w", path, 4, 0x1003));
    std::uint8_t value = 0;
    impl->read8(0, value);
    EXPECT_EQ(value, 'A');
    impl->read8(3, value);
    EXPECT_EQ(value, 'B');
    // The file does hold a byte at 0x1003 + 4, so it is the window's size of 4 that refuses this
    // read.
    EXPECT_THROW(impl->read8(4, value), Kiv::RangeException);
    impl->write8(1, 'C');
    // File byte 0x1003 + 1, read by ordinary file I/O while the window is still mapped: the write
    // has to reach the file, not a private copy.
    EXPECT_EQ(file()[0x1004], 'C');
}

TEST_F(FileHamImplTest, RefusesAFileShorterThanTheWindow) {
    fileIs(100);
    try {
        Kiv::Ptr<Fru::HamImpl> impl(new Fru::FileHamImpl("w", path, 101));
        FAIL() << "a short file was mapped";
    } catch (Kiv::Exception const& e) {
        EXPECT_THAT(e.what(), HasSubstr("it has 100 bytes, fewer than the 101 bytes of window 'w'"));
    }
    // The offset counts as well: 97 + 4 is 101, one byte more than the file has. An empty window
    // is refused with the more specific RangeException.
    EXPECT_THROW(Kiv::Ptr<Fru::HamImpl>(new Fru::FileHamImpl("w", path, 4, 97)), Kiv::Exception);
    EXPECT_THROW(Kiv::Ptr<Fru::HamImpl>(new Fru::FileHamImpl("w", path, 0)), Kiv::RangeException);
    // No destructor runs for an object whose constructor throws, so a mapping made before the
    // refusal would stay in the process and show up here.
    EXPECT_FALSE(mapped(path));
}

TEST_F(FileHamImplTest, ReportsTheSystemErrorOfAFileItCannotOpen) {
    try {
        Kiv::Ptr<Fru::HamImpl> impl(new Fru::FileHamImpl("w", path + "-absent", 16));
        FAIL() << "an absent file was mapped";
    } catch (Kiv::Exception const& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open " + path + "-absent: No such file or directory");
    }
}

TEST_F(FileHamImplTest, RefusesWhatIsNotARegularFile) {
    // Both devices can be opened, so the refusal has to come from a check of the file's kind and
    // not from a failing open.
    for (std::string const& device : {std::string("/dev/zero"), std::string("/dev/null")}) {
        try {
            Kiv::Ptr<Fru::HamImpl> impl(new Fru::FileHamImpl("w", device, 16));
            FAIL() << device << " was mapped as a window";
        } catch (Kiv::Exception const& e) {
            EXPECT_EQ(std::string(e.what()), "cannot map " + device + ": it is not a regular file");
        }
    }
}

TEST_F(FileHamImplTest, UnmapsWhenItGoes) {
    fileIs(4096);
    Kiv::Ptr<Fru::HamImpl> impl(new Fru::FileHamImpl("w", path, 4096));
    EXPECT_TRUE(mapped(path));
    // Drops the only reference, which destroys the implementation, so the mapping must be gone by
    // the next line.
    impl = nullptr;
    EXPECT_FALSE(mapped(path));
}

TEST_F(FileHamImplTest, AttachedToAWindowServesItsFileRangeAndReportsTheHardwarePresent) {
    std::string content(0x400, '\0');
    content[0x210] = 'A';
    std::ofstream(path, std::ios::binary) << content;
    Kiv::Ptr<Fru::Ham> window(new Fru::Ham("w", Fru::pciResourceHam, nullptr, 0x200, 0x100, path));
    // attachedTo takes path, offset and size from the window and also sets the result as the
    // window's implementation. Window offset 0x10 is therefore file byte 0x200 + 0x10 = 0x210, the
    // 'A' above.
    Kiv::Ptr<Fru::FileHamImpl> bytes = Fru::FileHamImpl::attachedTo(*window);
    EXPECT_EQ(window->hamImpl(), bytes);
    EXPECT_TRUE(bytes->hardwarePresent());
    EXPECT_EQ(bytes->size(), 0x100u);
    std::uint8_t value = 0;
    window->hamImpl()->read8(0x10, value);
    EXPECT_EQ(value, 'A');

    // A window its file cannot hold gets nothing attached.
    Kiv::Ptr<Fru::Ham> beyond(new Fru::Ham("w", Fru::pciResourceHam, nullptr, 0x380, 0x100, path));
    // 0x380 + 0x100 is 0x480, past the file's 0x400 bytes.
    EXPECT_THROW(Fru::FileHamImpl::attachedTo(*beyond), Kiv::Exception);
    EXPECT_EQ(beyond->hamImpl(), nullptr);
}

// Counts the callbacks of a HamImpl observer.
class HamImplObserver : public Fru::HamImpl::NotifieeConst {
public:
    // Counters rather than flags, so that a repeated announcement shows as well as a missing one.
    int present = 0;
    int nondestructing = 0;
    void onHardwarePresent() override { ++present; }
    void onIsNondestructing() override { ++nondestructing; }
};

class HamImplNotification : public testing::Test {
protected:
    Kiv::Ptr<Fru::HamImpl> impl{new Fru::MemoryHamImpl("sb820", 16)};
    Kiv::Ptr<HamImplObserver> observer{new HamImplObserver};
    void SetUp() override {
        // Binding chooses the object to observe, and registration turns delivery on. Once a test
        // unregisters the observer, changes no longer reach it.
        observer->notifierIs(impl);
        observer->isRegisteredNotifieeIs(true);
    }
};

TEST_F(HamImplNotification, HardwarePresentIsAnnouncedOnlyOnAChange) {
    EXPECT_FALSE(impl->hardwarePresent());
    // A new MemoryHamImpl reports false, so this sets the value it already has and must stay
    // silent. The whole sequence false, true, true, false holds two changes.
    impl->hardwarePresentIs(false);
    EXPECT_EQ(observer->present, 0);
    impl->hardwarePresentIs(true);
    EXPECT_TRUE(impl->hardwarePresent());
    EXPECT_EQ(observer->present, 1);
    impl->hardwarePresentIs(true);
    EXPECT_EQ(observer->present, 1);
    impl->hardwarePresentIs(false);
    EXPECT_EQ(observer->present, 2);

    observer->isRegisteredNotifieeIs(false);
    // A real change from false to true, yet the count stays at 2 because the observer is no longer
    // registered.
    impl->hardwarePresentIs(true);
    EXPECT_EQ(observer->present, 2);
}

TEST_F(HamImplNotification, DeferredIdsReachTheirCallbacks) {
    // Nothing changes on impl in this test, so each count comes from the dispatch alone: one from
    // onAttribute and one from the pending id. handleNotification then resets that id to 0.
    observer->onAttribute(Fru::HamImpl::AttrId::hardwarePresent);
    observer->pendingAttrIdIs(Fru::HamImpl::AttrId::hardwarePresent);
    observer->handleNotification(nullptr);
    EXPECT_EQ(observer->present, 2);
    EXPECT_EQ(observer->pendingAttrId(), 0u);
    // This id is declared by Kiv::Entity and not by HamImpl, yet the same dispatch must lead it to
    // its callback.
    observer->onAttribute(Kiv::Entity::AttrId::isNondestructing);
    EXPECT_EQ(observer->nondestructing, 1);
}

TEST_F(HamImplNotification, BindingToAnotherKindOfObjectLeavesTheObserverUnbound) {
    Kiv::Ptr<HamImplObserver> other(new HamImplObserver);
    // The other observer is no HamImpl, so the binding ends up null. The observer must also leave
    // impl's list, or the change below would still reach it.
    observer->notifierIs(other);
    EXPECT_EQ(observer->hamImpl(), nullptr);
    EXPECT_TRUE(impl->kivNotifieeList().empty());
    impl->hardwarePresentIs(true);
    EXPECT_EQ(observer->present, 0);
}

TEST_F(HamImplNotification, NondestructingIsAnnouncedOnAChange) {
    impl->isNondestructingIs(true);
    impl->isNondestructingIs(true);
    impl->isNondestructingIs(false);
    EXPECT_EQ(observer->nondestructing, 2);
}

} // namespace

namespace {

// The simulated chip's own promises, which the other tests lean on.
TEST(SimulatedChipTest, AFileChipLivesInATemporaryFileRemovedWithIt) {
    // Declared outside the block so that the path outlives the chip and can be looked up after its
    // destruction.
    std::string path;
    {
        SimulatedChip chip(Backing::file);
        path = chip.path();
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(SimulatedChip::size, '\0'));
        // Pin byte 5 is chip byte 0x105, so the pin bytes start at 0x100.
        chip.pinByteIs(5, 0x42);
        EXPECT_EQ(chip.byte(0x105), 0x42);
    }
    EXPECT_FALSE(std::ifstream(path).good()) << path << " was left behind";
}

} // namespace
