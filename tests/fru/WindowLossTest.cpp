// A file window whose file another process truncates: the process lives, the
// access is refused and names the window, nothing reaches the file, and any
// other SIGBUS still reaches the handler the program installed first.
//
// A program of its own: the program's handler must be in place before the
// first file window installs the guard, as in a program that sets one up in
// main.
#include <Fru/FileHamImpl.h>
#include <Fru/Ham.h>

#include <Kiv/Exception.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using testing::HasSubstr;

constexpr std::uint32_t page = 4096;

// The program's own SIGBUS handler: counts what reaches it and, for a fault,
// stands a fresh page in for the faulting one so the access completes.
std::atomic<int> programSignals{0};
std::atomic<std::uintptr_t> programFaultAddress{0};

void programHandler(int, siginfo_t* info, void*) {
    programSignals.fetch_add(1);
    if (info->si_code <= 0) return;   // sent, not a fault
    auto const address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    programFaultAddress.store(address);
    ::mmap(reinterpret_cast<void*>(address & ~std::uintptr_t(page - 1)), page, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

struct ProgramHandler {
    ProgramHandler() {
        struct sigaction action {};
        action.sa_sigaction = programHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, nullptr);
    }
} const installedBeforeAnyWindow;

// Truncates path to size in another process (truncate(1)).
void truncateElsewhere(std::string const& path, std::uint32_t size) {
    std::string sizeText = std::to_string(size);
    char const* argv[] = {"truncate", "-s", sizeText.c_str(), path.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawnp(&child, "truncate", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "truncate failed";
}

class WindowLossTest : public testing::Test {
protected:
    std::string const path = testing::TempDir() + "fru-window-loss-" + std::to_string(::getpid()) + "-" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(this));

    // Two pages of 'x'; the window covers both.
    void SetUp() override { std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(2 * page, 'x'); }
    void TearDown() override { std::remove(path.c_str()); }

    std::string file() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The window 'sb820' over the file, and the window 'fan0' made on it at
    // 0x105 (served by a view of the file's bytes).
    void windowsAre() {
        chip = Kiv::Ptr<Fru::Ham>(new Fru::Ham("sb820", Fru::memoryHam, nullptr, 0, 2 * page, path));
        bytes = Kiv::Ptr<Fru::HamImpl>(new Fru::FileHamImpl("sb820", path, 2 * page));
        chip->hamImplIs(bytes);
        pin = Kiv::Ptr<Fru::Ham>(new Fru::Ham("fan0", Fru::memoryHam, chip, 0x105, 0, ""));
        std::uint8_t value = 0;
        pin->hamImpl()->read8(0, value);   // the view exists before the loss
        ASSERT_EQ(value, 'x');
    }
    // Runs access, which must be refused as a lost window's access, and
    // returns the refusal's text.
    static std::string refusal(std::function<void()> const& access) {
        try {
            access();
        } catch (Kiv::RangeException const& e) {
            return e.what();
        }
        ADD_FAILURE() << "the access was served";
        return "";
    }

    Kiv::Ptr<Fru::Ham> chip;
    Kiv::Ptr<Fru::HamImpl> bytes;
    Kiv::Ptr<Fru::Ham> pin;
};

struct FirstAccess {
    char const* name;
    bool throughView;
    bool write;
};

class WindowLossFirstAccess : public WindowLossTest, public testing::WithParamInterface<FirstAccess> {};

// The file keeps its first page; the first access meets the second one.
TEST_P(WindowLossFirstAccess, IsRefusedAndSoIsEveryLaterAccess) {
    FirstAccess const c = GetParam();
    windowsAre();
    truncateElsewhere(path, page);
    std::string const kept(page, 'x');

    Fru::HamImpl* window = c.throughView ? pin->hamImplRaw() : bytes.ptr();
    std::uint32_t const offset = c.throughView ? page + 0x10 - 0x105 : page + 0x10;
    std::uint8_t value = 0x33;
    std::string const text = refusal([&] {
        if (c.write) window->write8(offset, 0x55);
        else window->read8(offset, value);
    });
    std::string const operation = c.write ? "write8" : "read8";
    if (c.throughView)
        EXPECT_EQ(text, operation + " at offset " + std::to_string(offset) +
                            " of the register window 'fan0' is refused: its base 'sb820' lost its bytes: its file " +
                            path + " no longer holds the window's bytes (truncated while mapped)");
    else
        EXPECT_EQ(text, operation + " at offset " + std::to_string(offset) +
                            " of the register window 'sb820' is refused: its file " + path +
                            " no longer holds the window's bytes (truncated while mapped)");
    EXPECT_EQ(value, 0x33) << "a refused read filled the value";
    EXPECT_EQ(file(), kept);

    // Later accesses, also to the page the file still holds, through the
    // window, the view made before and a view made after the loss.
    EXPECT_TRUE(bytes->bytesLost());
    Kiv::Ptr<Fru::Ham> later(new Fru::Ham("fan1", Fru::memoryHam, chip, 0x106, 0, ""));
    for (Fru::HamImpl* w : {bytes.ptr(), pin->hamImplRaw(), later->hamImplRaw()}) {
        SCOPED_TRACE(w->name().str());
        EXPECT_THAT(refusal([&] { w->read8(0, value); }), HasSubstr("of the register window '" + w->name().str() +
                                                                  "' is refused"));
        EXPECT_THAT(refusal([&] { w->write8(0, 0x55); }), HasSubstr("truncated while mapped"));
        EXPECT_EQ(value, 0x33);
    }
    EXPECT_EQ(file(), kept);

    // A file that grows back does not bring the window back.
    truncateElsewhere(path, 2 * page);
    EXPECT_THROW(bytes->read8(page + 0x10, value), Kiv::RangeException);
    EXPECT_THROW(pin->hamImplRaw()->write8(0, 0x55), Kiv::RangeException);
    EXPECT_EQ(file(), kept + std::string(page, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Accesses, WindowLossFirstAccess,
                         testing::Values(FirstAccess{"windowRead", false, false},
                                         FirstAccess{"windowWrite", false, true},
                                         FirstAccess{"viewRead", true, false},
                                         FirstAccess{"viewWrite", true, true}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(WindowLossTest, OtherWindowsAndOtherFaultsAreLeftAlone) {
    windowsAre();   // the guard is installed from here on
    std::string const otherPath = path + "-other";
    std::ofstream(otherPath, std::ios::binary | std::ios::trunc) << std::string(page, 'y');
    Kiv::Ptr<Fru::HamImpl> other(new Fru::FileHamImpl("other", otherPath, page));

    // A mapping of the program's own, not a window: its fault goes to the
    // program's handler.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* own = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(own, MAP_FAILED);
    truncateElsewhere(path, 0);
    int const before = programSignals.load();
    auto* ownBytes = static_cast<std::uint8_t volatile*>(own);
    ownBytes[page + 1] = 1;
    EXPECT_EQ(programSignals.load(), before + 1);
    EXPECT_EQ(programFaultAddress.load(), reinterpret_cast<std::uintptr_t>(own) + page + 1);
    ::munmap(own, 2 * page);

    // A SIGBUS sent, not met, reaches it too.
    ::raise(SIGBUS);
    EXPECT_EQ(programSignals.load(), before + 2);

    // Neither counted as a window's loss; the truncated window is lost when
    // it meets its fault, and the program's handler never sees that one.
    std::uint8_t value = 0;
    other->read8(0, value);
    EXPECT_EQ(value, 'y');
    EXPECT_FALSE(bytes->bytesLost());
    EXPECT_THROW(bytes->read8(0, value), Kiv::RangeException);
    EXPECT_EQ(programSignals.load(), before + 2);
    other->write8(1, 'z');
    other->read8(1, value);
    EXPECT_EQ(value, 'z');
    EXPECT_FALSE(other->bytesLost());
    other = nullptr;
    std::remove(otherPath.c_str());
}

} // namespace
