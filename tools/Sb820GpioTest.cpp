// Runs sb820-gpio as a user does, on window files, and holds it to what it
// prints, what it leaves in the file and how it ends: the file changes only
// in the byte of the pin asked for, every output line is exactly as shown in
// README.md, and every refusal is one line on standard error with the right
// exit status.
#include "ToolProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;

using ToolTest::lines;
using ToolTest::Outcome;

// sb820-gpio running, and run to its end.
struct Running : ToolTest::Running {
    explicit Running(std::vector<std::string> const& args) : ToolTest::Running(SB820_GPIO_PATH, args) {}
};
// With `stdoutPath` left null the output comes back in `Outcome::out`; a path sends it there
// instead, as the last test does with /dev/full.
Outcome run(std::vector<std::string> const& args, char const* stdoutPath = nullptr) {
    return ToolTest::run(SB820_GPIO_PATH, args, ToolTest::RunOptions::writingTo(stdoutPath));
}

class Sb820GpioTest : public testing::Test {
protected:
    // The test's own name is part of the path, so tests running side by side do not write each
    // other's file.
    std::string const path = testing::TempDir() + "sb820-gpio-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name();

    // Bytes that differ from their neighbours, so a stray write shows.
    Bytes patterned(std::size_t size = 4096) {
        Bytes bytes(size);
        // The cast keeps the low 8 bits, so the bytes run 0x0b, 0x30, 0x55 and so on. As 37 is
        // odd, a value comes back only after 256 bytes: file offsets 0x0c and 0x10c both hold
        // 0xc7.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        fileIs(bytes);
        return bytes;
    }
    // Replaces the whole file. The stream is a temporary, closed at the end of the statement, so
    // the bytes are written out before a tool is started on them.
    void fileIs(Bytes const& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Reads the file afresh on each call, so it shows what the tool has written since. A file that
    // cannot be opened reads as empty.
    Bytes file() const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void byteIs(std::uint32_t at, std::uint8_t value) {
        // Opening for both input and output keeps the other bytes; output alone would truncate the
        // file. Writing in place also lets a monitor that has the file mapped see the new value.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f.put(static_cast<char>(value));
    }
    // Plays the hardware: bit 7 of the byte, the rest kept.
    void inputIs(std::uint32_t at, bool high) {
        // 0x20 becomes 0xa0 for high, and 0xa0 becomes 0x20 for low. Reading and writing are
        // separate steps, so a write by the tool between them would be lost; the tests call this
        // only after reading the pin's initial line. `at` throws if the file is too short.
        std::uint8_t const byte = file().at(at);
        byteIs(at, high ? std::uint8_t(byte | 0x80) : std::uint8_t(byte & 0x7f));
    }
    void TearDown() override { std::remove(path.c_str()); }
};

// Pin 0x0c lives at file offset 0x100 + 0x0c = 0x10c. The printed state comes from bit 7, inverted
// for active low, and the only change allowed in the file is bit 5 becoming set.
TEST_F(Sb820GpioTest, GetMakesThePinAnInputAndPrintsItsActiveState) {
    struct Case {
        std::uint8_t before;
        bool activeLow;
        char const* out;
        std::uint8_t after;   // bit 5 set, the rest as it was
    };
    // For example 0x5f has bit 7 clear, so it prints 0, and setting bit 5 gives 0x7f. 0xff has bit
    // 7 set, which active low turns into 0, and its bit 5 was set already.
    Case const cases[] = {
        {0x80, false, "1\n", 0xa0}, {0x00, false, "0\n", 0x20}, {0x80, true, "0\n", 0xa0},
        {0x00, true, "1\n", 0x20},  {0x5f, false, "0\n", 0x7f}, {0xff, true, "0\n", 0xff},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.before) << (c.activeLow ? " active low" : ""));
        // Each case starts from a freshly written file, so the result of one cannot carry over
        // into the next.
        Bytes expected = patterned();
        byteIs(0x10c, c.before);
        std::vector<std::string> args{"get", path, "0x0c"};
        if (c.activeLow) args.push_back("--active-low");
        Outcome o = run(args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        expected[0x10c] = c.after;
        EXPECT_EQ(file(), expected);
    }
}

// Decimal 255 is the last pin, at file offset 0x1ff. With active low the level driven is the
// opposite of the value asked for.
TEST_F(Sb820GpioTest, SetMakesThePinAnOutputAndDrivesTheLevelAsked) {
    struct Case {
        std::uint8_t before;
        char const* value;
        bool activeLow;
        std::uint8_t after;   // bit 5 clear, bit 6 the level, the rest as it was
    };
    // Setting 0xa0 to 1 clears bit 5 and sets bit 6, giving 0xc0; bit 7, the input, stays. Setting
    // 0x1f to 0 with active low drives the pin high, giving 0x5f.
    Case const cases[] = {
        {0xff, "1", false, 0xdf}, {0xff, "0", false, 0x9f}, {0x20, "1", true, 0x00},
        {0x20, "0", true, 0x40},  {0xa0, "1", false, 0xc0}, {0x1f, "0", true, 0x5f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.before) << " to " << c.value
                                        << (c.activeLow ? " active low" : ""));
        Bytes expected = patterned();
        byteIs(0x1ff, c.before);
        std::vector<std::string> args{"set", path, "255", c.value};
        if (c.activeLow) args.push_back("-l");
        Outcome o = run(args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        expected[0x1ff] = c.after;
        EXPECT_EQ(file(), expected);
    }
}

TEST_F(Sb820GpioTest, InfoDecodesEveryPinByteAndWritesNothing) {
    // 0x200 bytes is the smallest file the tool accepts; the refusals below include one of 511
    // bytes.
    Bytes bytes(0x200, 0);
    bytes[0x105] = 0xe0;
    bytes[0x180] = 0x20;
    bytes[0x1ff] = 0x5f;
    fileIs(bytes);
    Outcome o = run({"info", path});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> const rows = lines(o.out);
    // One heading and 256 pins. This has to be an ASSERT, since the checks below index `rows` up
    // to 256.
    ASSERT_EQ(rows.size(), 257u);
    EXPECT_EQ(rows[0], "offset  byte   value  bits       direction  level  input");
    EXPECT_EQ(rows[1 + 0x00], "0x00    0x100  0x00   0000 0000  output     low    low");
    EXPECT_EQ(rows[1 + 0x05], "0x05    0x105  0xe0   1110 0000  input      high   high");
    EXPECT_EQ(rows[1 + 0x80], "0x80    0x180  0x20   0010 0000  input      low    low");
    // 0x5f has bit 5 clear (output), bit 6 set (level high) and bit 7 clear (input low), so level
    // and input can differ.
    EXPECT_EQ(rows[1 + 0xff], "0xff    0x1ff  0x5f   0101 1111  output     high   low");
    std::regex const row("^0x[0-9a-f]{2}    0x1[0-9a-f]{2}  0x00   0000 0000  output     low    low$");
    for (std::size_t i = 0; i < 0x100; ++i)
        if (i != 0x05 && i != 0x80 && i != 0xff) {
            EXPECT_TRUE(std::regex_match(rows[1 + i], row)) << rows[1 + i];
        }
    // Every pin in order, each on its own byte.
    for (std::size_t i = 0; i < 0x100; ++i) {
        // The offset and byte columns take 4 + 4 + 5 = 13 characters, which with the terminating
        // null fit in 16.
        char head[16];
        std::snprintf(head, sizeof head, "0x%02zx    0x%03zx", i, 0x100 + i);
        EXPECT_EQ(rows[1 + i].substr(0, 13), head);
    }
    EXPECT_EQ(file(), bytes);
}

TEST_F(Sb820GpioTest, MonitorPrintsTheInitialStatesThenEachChangeUntilInterrupted) {
    std::regex const stamped(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z (.*)$)");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        Bytes expected = patterned();
        byteIs(0x108, 0x00);
        byteIs(0x109, 0x80);
        Running tool({"monitor", path, "8", "0x09", "--interval", "2"});
        // Answers the line without its time stamp. A line that does not match is returned with a
        // mark, so the failed comparison shows what the tool really printed.
        auto event = [&] {
            std::string const line = tool.line();
            std::smatch m;
            return std::regex_match(line, m, stamped) ? m[1].str() : "unstamped: " + line;
        };
        EXPECT_EQ(event(), "0x08 0 initial");
        EXPECT_EQ(event(), "0x09 1 initial");
        // One change at a time, each awaited before the next is made, so the order of the lines is
        // certain and no change can be overtaken by its reversal.
        inputIs(0x108, true);
        EXPECT_EQ(event(), "0x08 1 rising");
        inputIs(0x109, false);
        EXPECT_EQ(event(), "0x09 0 falling");
        inputIs(0x108, false);
        EXPECT_EQ(event(), "0x08 0 falling");
        EXPECT_EQ(tool.ended(signal), 0);
        // `out()` holds what `line()` has not taken, so empty means that no extra event was
        // printed.
        EXPECT_EQ(tool.out(), "");
        EXPECT_EQ(tool.err(), "");
        // Both made inputs; nothing else written.
        expected[0x108] = 0x20;
        // This byte went from 0x80 to 0xa0 when the tool made it an input, then to 0x20 when
        // inputIs cleared bit 7.
        expected[0x109] = 0x20;
        EXPECT_EQ(file(), expected);
    }
}

// Rising and falling follow the active state, not the electrical level: clearing bit 7 turns the
// state from 0 to 1 and is printed as rising.
TEST_F(Sb820GpioTest, MonitorWithActiveLowPrintsTheActiveState) {
    patterned();
    byteIs(0x100, 0x80);
    Running tool({"monitor", path, "0", "-l", "-i", "2"});
    EXPECT_THAT(tool.line(), testing::EndsWith("Z 0x00 0 initial"));
    inputIs(0x100, false);
    EXPECT_THAT(tool.line(), testing::EndsWith("Z 0x00 1 rising"));
    EXPECT_EQ(tool.ended(SIGINT), 0);
}

TEST_F(Sb820GpioTest, MonitorFailsWithOneLineWhenTheWindowLosesItsBytes) {
    patterned();
    Running tool({"monitor", path, "8", "--interval", "2"});
    // The pattern puts 0x33 at offset 0x108, so bit 7 is clear and the state is 0. Waiting for
    // this line makes the truncation hit a monitor already at work, not its start.
    EXPECT_THAT(tool.line(), testing::EndsWith("Z 0x08 0 initial"));
    fs::resize_file(path, 0);
    // No signal is passed: the tool has to end by itself.
    EXPECT_EQ(tool.ended(), 1);
    EXPECT_EQ(tool.err(), "sb820-gpio: read8 at offset 0 of the register window 'pin08GpoImpl' is refused: its base "
                          "'sb820' lost its bytes: its file " +
                              path + " no longer holds the window's bytes (truncated while mapped)\n");
}

// Status 1 is for a file that cannot be opened or mapped, status 2 for arguments that are refused.
TEST_F(Sb820GpioTest, RefusalsAreOneLineWithTheirStatusAndChangeNothing) {
    Bytes const before = patterned();
    std::string const absent = path + "-absent";
    std::string const dir = testing::TempDir();
    std::string const shortFile = path + "-short";
    // 0x1ff is 511 bytes, one fewer than the window needs.
    std::ofstream(shortFile) << std::string(0x1ff, 'x');
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;   // empty: any one line
    };
    // 4294967296 is 2^32, which would become the valid offset 0 if cut to 32 bits. The long
    // hexadecimal number is 0x105 behind leading zeros, still past 0xff.
    std::vector<Case> const cases = {
        {{"get", absent, "1"}, 1, "sb820-gpio: cannot open " + absent + ": No such file or directory"},
        {{"info", dir}, 1, "sb820-gpio: cannot open " + dir + ": Is a directory"},
        {{"info", "/dev/null"}, 1, "sb820-gpio: cannot map /dev/null: it is not a regular file"},
        {{"set", shortFile, "1", "1"}, 1,
         "sb820-gpio: cannot map " + shortFile + ": it has 511 bytes, fewer than the 512 bytes of window 'sb820' at "
                                                 "offset 0"},
        {{"get", path, "0x100"}, 2, "sb820-gpio: offset 0x100 is outside the GPIO block (0x00..0xff) (see --help)"},
        {{"set", path, "256", "1"}, 2, "sb820-gpio: offset 256 is outside the GPIO block (0x00..0xff) (see --help)"},
        {{"get", path, "4294967296"}, 2,
         "sb820-gpio: offset 4294967296 is outside the GPIO block (0x00..0xff) (see --help)"},
        {{"get", path, "0x00000000000000000000105"}, 2, ""},
        {{"get", path, "five"}, 2,
         "sb820-gpio: offset 'five' is not a number (decimal, or hexadecimal after 0x) (see --help)"},
        {{"get", path, "-3"}, 2, ""},
        {{"monitor", path, "8", "0x1g"}, 2,
         "sb820-gpio: offset '0x1g' is not a number (decimal, or hexadecimal after 0x) (see --help)"},
        {{"set", path, "5", "2"}, 2, "sb820-gpio: value '2' is neither 0 nor 1 (see --help)"},
        {{"set", path, "5", "high"}, 2, "sb820-gpio: value 'high' is neither 0 nor 1 (see --help)"},
        {{"toggle", path, "5"}, 2, "sb820-gpio: unknown command 'toggle' (get, set, info or monitor) (see --help)"},
        {{}, 2, ""},
        {{"get", path}, 2, ""},
        {{"get", path, "5", "6"}, 2, ""},
        {{"info", path, "--active-low"}, 2, ""},
        {{"monitor", path}, 2, ""},
        {{"monitor", path, "8", "--interval", "0"}, 2, ""},
        {{"monitor", path, "8", "--interval", "soon"}, 2, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        // An ASSERT, because `back()` below must not be called on an empty string.
        ASSERT_EQ(lines(o.err).size(), 1u) << o.err;
        EXPECT_THAT(o.err, testing::StartsWith("sb820-gpio: "));
        EXPECT_EQ(o.err.back(), '\n');
        if (!c.err.empty()) {
            EXPECT_EQ(o.err, c.err + "\n");
        }
        EXPECT_EQ(file(), before);
    }
    // TearDown removes only `path`, so this second file is removed here.
    std::remove(shortFile.c_str());
}

TEST_F(Sb820GpioTest, VersionHelpAndAnOutputThatCannotBeWritten) {
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "sb820-gpio (libHwSb820) " HWSB820_VERSION "\n");
    EXPECT_EQ(version.err, "");

    // The first element names its type because the list's element type cannot be deduced from bare
    // braces alone.
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"monitor", "--help"}}) {
        Outcome help = run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, HasSubstr("Usage: sb820-gpio"));
        EXPECT_EQ(help.err, "");
    }

    patterned();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"info", path}, {"get", path, "1"}, {"monitor", path, "1"}}) {
        // /dev/full can be opened but fails every write for lack of space. `run` returns only when
        // the tool has ended, so this also shows that monitor stops without a signal once its
        // output fails.
        Outcome full = run(args, "/dev/full");
        EXPECT_EQ(full.status, 1) << args[0];
        EXPECT_EQ(full.err, "sb820-gpio: cannot write the standard output\n") << args[0];
    }
}

} // namespace
