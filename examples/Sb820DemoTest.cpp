// Runs sb820-demo as a user does and holds it to what it prints: the pin
// bytes it reports are the bytes in the window file, the file changes only
// where the drivers and the played hardware change it, and every refusal is
// one line on standard error with the right exit status.
#include <gmock/gmock.h>
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    int status = -1;   // the exit status, or -1 when the demo did not exit
    std::string out;
    std::string err;
};

std::string contents(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
Bytes bytesOf(fs::path const& path) {
    std::string text = contents(path);
    return Bytes(text.begin(), text.end());
}
void write(fs::path const& path, Bytes const& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ from their neighbours, so a stray write shows.
Bytes patterned(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

std::string binary(std::uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit) {
        text += (value >> bit) & 1 ? '1' : '0';
        if (bit == 4) text += ' ';
    }
    return text;
}

// One row of a pin table: the GPO, the byte's place and its value.
struct Row {
    std::string gpo;
    unsigned int at;
    unsigned int value;
    friend bool operator==(Row const&, Row const&) = default;
    friend std::ostream& operator<<(std::ostream& os, Row const& r) {
        return os << r.gpo << " @0x" << std::hex << r.at << " = 0x" << r.value << std::dec;
    }
};

// The rows under the line that begins with title. Each row's binary column
// must spell its hex column.
std::vector<Row> table(std::string const& out, std::string const& title) {
    static std::regex const row(R"(^   (\w+) +0x([0-9a-f]{3})  0x([0-9a-f]{2})  ([01]{4} [01]{4})  .*$)");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line) && line.rfind(title, 0) != 0) {
    }
    std::getline(lines, line);   // the column heads
    std::vector<Row> rows;
    std::smatch m;
    while (std::getline(lines, line) && std::regex_match(line, m, row)) {
        Row r{m[1], static_cast<unsigned>(std::stoul(m[2], nullptr, 16)),
              static_cast<unsigned>(std::stoul(m[3], nullptr, 16))};
        EXPECT_EQ(m[4].str(), binary(static_cast<std::uint8_t>(r.value))) << line;
        rows.push_back(r);
    }
    return rows;
}

// The rows of the pins at these places as the file holds them.
std::vector<Row> rowsOf(Bytes const& file, std::vector<std::pair<std::string, unsigned>> const& pins) {
    std::vector<Row> rows;
    for (auto const& [gpo, at] : pins) rows.push_back({gpo, at, file.at(at)});
    return rows;
}

// "gpo state" for every "<gpo> lastReadState <state>" line, in order.
std::vector<std::string> statesRead(std::string const& out) {
    static std::regex const line(R"(^   (\w+) +lastReadState (true|false)$)");
    std::vector<std::string> states;
    std::istringstream lines(out);
    std::string text;
    std::smatch m;
    while (std::getline(lines, text))
        if (std::regex_match(text, m, line)) states.push_back(m[1].str() + " " + m[2].str());
    return states;
}

bool hasLine(std::string const& out, std::string const& wanted) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line == wanted) return true;
    return false;
}

class Sb820DemoTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sb820-demo-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path const& dir() const { return dir_; }

    // Runs the demo with args, its output in files (standard output to
    // stdoutPath when one is given), TMPDIR set to tmpdir when one is given.
    Outcome run(std::vector<std::string> args, fs::path const& tmpdir = {}, fs::path stdoutPath = {}) const {
        args.insert(args.begin(), SB820_DEMO_PATH);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
        if (!tmpdir.empty()) env.push_back("TMPDIR=" + tmpdir.string());

        fs::path const out = stdoutPath.empty() ? dir_ / "stdout" : stdoutPath, err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, pointers(args).data(),
                                  pointers(env).data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome result;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << args[0];
            return result;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (stdoutPath.empty()) result.out = contents(out);
        result.err = contents(err);
        return result;
    }

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> p;
        for (std::string& t : texts) p.push_back(t.data());
        p.push_back(nullptr);
        return p;
    }

    fs::path dir_;
};

TEST_F(Sb820DemoTest, ReportsTheBytesOfTheWindowItDrives) {
    fs::path const window = dir() / "resource0";
    Bytes prepared = patterned(4096);
    prepared[0x103] = 0x27;   // slotReset, output activeLo: output off, low bits set
    prepared[0x105] = 0xF3;   // fanBoost, output activeHi: input high, driving high
    prepared[0x108] = 0x51;   // cardPresent, input activeLo
    prepared[0x109] = 0x8C;   // overTemp, input activeHi
    write(window, prepared);

    Outcome r = run({"--window", window.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::vector<std::pair<std::string, unsigned>> const pins = {
        {"slotReset", 0x103}, {"fanBoost", 0x105}, {"cardPresent", 0x108}, {"overTemp", 0x109}};
    Bytes const after = bytesOf(window);
    EXPECT_EQ(table(r.out, "pin bytes before"), rowsOf(prepared, pins));
    EXPECT_EQ(table(r.out, "pin bytes after"), rowsOf(after, pins));

    // What the road leaves in each byte: outputs with bit 5 cleared and
    // after doSet, doClear; inputs with bit 5 set and the last played input
    // (high); every other bit, and every other byte, as prepared.
    Bytes expected = prepared;
    expected[0x103] = 0x47;
    expected[0x105] = 0x93;
    expected[0x108] = 0xF1;
    expected[0x109] = 0xAC;
    EXPECT_EQ(after, expected);

    EXPECT_THAT(statesRead(r.out), testing::ElementsAre("cardPresent true", "overTemp false", "cardPresent false",
                                                        "overTemp true"));
    EXPECT_TRUE(hasLine(r.out, "   [Sb820Hw] setting slotReset_sb820GpoImpl to unactive")) << r.out;
    // The raw byte as the library traces it: 0x71 prints, 0xf1 does not.
    EXPECT_TRUE(hasLine(r.out, "   [Sb820Hw] read raw val: q @ cardPresent_sb820GpoImpl")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "   [Sb820Hw] read raw val: \\xf1 @ cardPresent_sb820GpoImpl")) << r.out;
}

TEST_F(Sb820DemoTest, QuietOnItsOwnWindowRemovesIt) {
    fs::path const tmp = dir() / "tmp";
    fs::create_directory(tmp);

    Outcome r = run({"--quiet"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, testing::HasSubstr("window: " + tmp.string() + "/sb820-demo."));
    EXPECT_THAT(r.out, testing::Not(testing::HasSubstr("[Sb820Hw]")));
    EXPECT_TRUE(fs::is_empty(tmp));

    // A zeroed window, and one announcement for each change of the
    // configuration: ham, four GPOs, two LED blocks, two sensors, the fan
    // controller, configReady.
    EXPECT_EQ(table(r.out, "pin bytes before"),
              (std::vector<Row>{{"slotReset", 0x103, 0}, {"fanBoost", 0x105, 0}, {"cardPresent", 0x108, 0},
                                {"overTemp", 0x109, 0}}));
    EXPECT_EQ(table(r.out, "pin bytes after"),
              (std::vector<Row>{{"slotReset", 0x103, 0x40}, {"fanBoost", 0x105, 0x00}, {"cardPresent", 0x108, 0xA0},
                                {"overTemp", 0x109, 0xA0}}));
    std::size_t announcements = 0;
    for (std::size_t at = r.out.find("\n   [observer] "); at != std::string::npos;
         at = r.out.find("\n   [observer] ", at + 1))
        ++announcements;
    EXPECT_EQ(announcements, 11u) << r.out;
    EXPECT_TRUE(hasLine(r.out, "   [observer] gpo cardPresent: input activeLo, control byte 0x108")) << r.out;
}

// The types line lists the twelve types in registration order, one line
// each; --types adds every attribute below its type, and nothing else changes.
TEST_F(Sb820DemoTest, EndsWithTheGenericDumpOfItsConfiguration) {
    fs::path const tmp = dir() / "tmp";
    fs::create_directory(tmp);
    Outcome r = run({"--quiet"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string::size_type const at = r.out.find("\n5. the configuration");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string const dump = r.out.substr(at);
    for (char const* line : {"\nHardware::Sb820::Sb820Config Kiv::Entity('sb820' #", "\n  gpo: 4 members\n",
                             "\n    ['slotReset'] Hardware::Sb820::Sb820Gpo", "\n  ledBlock: 2 members\n",
                             "\n  tempSensor: 2 members\n", "\n  opMode: ", "\n  configReady: "})
        EXPECT_THAT(dump, testing::HasSubstr(line));
}

TEST_F(Sb820DemoTest, ListsTheRegisteredTypes) {
    auto typeLines = [](std::string const& out) {
        std::vector<std::string> names;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("   Hardware::Sb820::", 0) == 0) names.push_back(line.substr(3, line.find("  ", 3) - 3));
        return names;
    };
    std::vector<std::string> const twelve = {
        "Hardware::Sb820::Direction",      "Hardware::Sb820::Polarity",
        "Hardware::Sb820::Sb820Gpo",       "Hardware::Sb820::GpoHamImplPresentReactor",
        "Hardware::Sb820::Sb820GpoImpl",   "Hardware::Sb820::LedOffset",
        "Hardware::Sb820::LedBlock",       "Hardware::Sb820::FanController",
        "Hardware::Sb820::Sb820TempInput", "Hardware::Sb820::Sb820TempSensor",
        "Hardware::Sb820::OperationalMode", "Hardware::Sb820::Sb820Config",
    };

    Outcome plain = run({"--quiet"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(hasLine(plain.out, "types: 12 registered")) << plain.out;
    EXPECT_EQ(typeLines(plain.out), twelve);
    EXPECT_FALSE(hasLine(plain.out, "      391 gpoHamImplPresentReactor  Hardware::Sb820::GpoHamImplPresentReactor  "
                                    "flags 0x8220103 0x10000400  introspection 2"));

    Outcome detailed = run({"--quiet", "--types"});
    ASSERT_EQ(detailed.status, 0) << detailed.err;
    EXPECT_EQ(typeLines(detailed.out), twelve);
    EXPECT_TRUE(hasLine(detailed.out, "      391 gpoHamImplPresentReactor  Hardware::Sb820::GpoHamImplPresentReactor  "
                                      "flags 0x8220103 0x10000400  introspection 2"))
        << detailed.out;
    EXPECT_TRUE(hasLine(detailed.out, "      259 gpo  Hardware::Sb820::Sb820Gpo  flags 0x9a20143 0x11000400  "
                                      "introspection 34"))
        << detailed.out;
    EXPECT_EQ(table(detailed.out, "pin bytes after"), table(plain.out, "pin bytes after"));
}

// Bad usage is one line and status 2 (the wording of CLI11's own messages is
// CLI11's); --help and --version answer on standard output.
TEST_F(Sb820DemoTest, AnswersUsage) {
    std::vector<std::vector<std::string>> const bad = {
        {"--bogus"}, {"stray"}, {"--window"}, {"--window="}, {"--changes"}, {"--serve", "a", "--replica", "b"},
        {"--replica", "tcp:127.0.0.1:x"},
    };
    for (auto const& args : bad) {
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_THAT(r.err, testing::StartsWith("sb820-demo: ")) << args[0];
        EXPECT_THAT(r.err, testing::EndsWith(" (see --help)\n")) << args[0];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << args[0];
    }
    EXPECT_EQ(run({"--replica", "tcp:127.0.0.1:x"}).err,
              "sb820-demo: 'tcp:127.0.0.1:x' is not an address: the port is a number from 0 to 65535 (see --help)\n");
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, testing::HasSubstr("Usage: sb820-demo [OPTIONS]"));
    // What help2man reads for the man page's title: program, package, version.
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "sb820-demo (libHwSb820) " HWSB820_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(Sb820DemoTest, RefusesAWindowItCannotUseAndLeavesItAlone) {
    fs::path const missing = dir() / "missing";
    Outcome r = run({"--window", missing.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sb820-demo: cannot open " + missing.string() + ": No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(missing));

    fs::path const shortFile = dir() / "short";
    Bytes const prepared = patterned(100);
    write(shortFile, prepared);
    r = run({"--window", shortFile.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sb820-demo: " + shortFile.string() + " has 100 bytes; the window needs 4096\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(bytesOf(shortFile), prepared);
}

TEST_F(Sb820DemoTest, RefusesAWindowThatIsNotARegularFile) {
    for (std::string const& device : {std::string("/dev/zero"), std::string("/dev/null")}) {
        Outcome r = run({"--window", device});
        EXPECT_EQ(r.status, 1) << device;
        EXPECT_EQ(r.err, "sb820-demo: " + device +
                             " is not a regular file; the window is a plain or PCI resource file\n");
        EXPECT_EQ(r.out, "");
    }
    Outcome r = run({"--window", dir().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::StartsWith("sb820-demo: "));
}

TEST_F(Sb820DemoTest, FailsWhenItCannotWriteItsReport) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    for (std::vector<std::string> const& args : {std::vector<std::string>{}, {"--quiet"}, {"--help"}}) {
        Outcome r = run(args, {}, "/dev/full");
        EXPECT_EQ(r.status, 1) << (args.empty() ? "" : args[0]);
        // A full run has two writers of that output, itself and its replica:
        // each says so, in the same words, and nothing else.
        std::string const line = "sb820-demo: cannot write the standard output\n";
        std::string const expected = args.empty() || args[0] == "--quiet" ? line + line : line;
        EXPECT_EQ(r.err, expected) << (args.empty() ? "" : args[0]);
    }
}

} // namespace
