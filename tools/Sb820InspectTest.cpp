// Runs sb820-inspect as a user does, against a configuration this test
// serves (a ConfigServer on its own activity thread, as a serving process
// runs it) and against peers that speak something else: the tree it prints
// is the served configuration's own dump, its JSON the same tree, --follow
// prints each change the test makes and each reconnection, and every
// failure is one line naming the address and the reason, with its status.
#include "GenericJson.h"
#include "ToolProcess.h"

#include "receiving/RandomChanges.h"
#include "service/ServiceFixture.h"
#include "support/TreeDump.h"

#include <HwSb820>

#include <Fru/Gpo.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Sb820Tools::Json;
using ToolTest::Running;
using ToolTest::RunOptions;

Running inspect(std::vector<std::string> const& args, RunOptions options = {}) {
    return Running(SB820_INSPECT_PATH, args, options);
}
ToolTest::Outcome inspected(std::vector<std::string> const& args, RunOptions options = {}) {
    return ToolTest::run(SB820_INSPECT_PATH, args, options);
}

// A configuration served on a Unix-domain socket and TCP loopback by a
// ConfigServer whose activity runs on a thread of its own; the test reaches
// the configuration and the server on that thread only (onLoop).
class Served {
public:
    explicit Served(std::string path = {}) : path_(path.empty() ? folder_ / "sb820.sock" : std::move(path)) {
        changes_.seeded();
        for (int i = 0; i < 8; ++i) changes_.step();
        serve();
        server_->listenIs(ServiceAddress::tcp("127.0.0.1", 0));
        tcp_ = server_->addresses().back().text();
        thread_ = std::thread([this] { activity_->run(); });
    }
    ~Served() {
        onLoop([this] { stop(); });
        activity_->stop();
        thread_.join();
    }
    Served(Served const&) = delete;
    Served& operator=(Served const&) = delete;

    std::string const& path() const { return path_; }
    std::string const& tcp() const { return tcp_; }
    std::string const& folder() const { return folder_.path; }

    // Runs `work` on the activity's thread and answers what it answered.
    template <class F>
    auto onLoop(F work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        activity_->post([&task] { task(); });
        return result.get();
    }
    Sb820Config& config() { return *config_; }
    Sb820Test::RandomChanges& changes() { return changes_; }
    std::string dump() {
        return onLoop([this] { return TestSupport::treeDump(*config_); });
    }
    Json json() {
        return onLoop([this] {
            return Sb820Tools::genericJson(*Kiv::KivType::genericIf(config_.ptr(), true),
                                           GenericDumpOptions::comparable());
        });
    }
    // On the loop: the server goes (its replicas lose their connection),
    // and comes back on the same socket.
    void stop() {
        if (server_) server_->close();
        server_ = nullptr;
    }
    void serve() {
        ConfigServer::Settings settings;
        settings.log = [](std::string const&) {};
        server_ = ConfigServer::ConfigServerIs(activity_, config_, settings);
        server_->listenIs(ServiceAddress::unixSocket(path_));
    }

private:
    ServiceTest::Folder folder_;
    std::string path_;
    std::string tcp_;
    Kiv::Ptr<Kiv::Activity> activity_ = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Sb820Config> config_ = sb820ConfigFactory("sb820");
    Sb820Test::RandomChanges changes_{*config_, 11};
    Kiv::Ptr<ConfigServer> server_;
    std::thread thread_;
};

std::size_t lineCount(std::string const& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The next `n` lines of the tool's output, each with its newline.
std::string lines(Running& tool, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += tool.line() + '\n';
    return text;
}

std::regex const stamped(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) (.*)$)");

// The next line without its time stamp; the line as it is when it has none.
std::string event(Running& tool) {
    std::string const line = tool.line();
    std::smatch m;
    return std::regex_match(line, m, stamped) ? m[2].str() : "no time stamp: " + line;
}

TEST(Sb820Inspect, PrintsTheServedTreeAsTheServersOwnDump) {
    Served s;
    std::string const expected = s.dump();
    ASSERT_GT(lineCount(expected), 40u) << "a tree of every kind of entity";
    for (std::string const& address : {s.path(), "unix:" + s.path(), s.tcp()}) {
        SCOPED_TRACE(address);
        ToolTest::Outcome o = inspected({address});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.err, "");
    }
    ToolTest::Outcome full = inspected({s.path()}, RunOptions::writingTo("/dev/full"));
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "sb820-inspect: cannot write the standard output\n");
}

#ifdef SB820_DEMO_PATH
// The demo serving its configuration prints its own dump first (without
// --changes, so that it stays what it printed); the tool attached to it
// prints the same tree.
TEST(Sb820Inspect, PrintsTheTreeTheDemoServerPrintsItself) {
    ServiceTest::Folder folder;
    std::string const path = folder / "demo.sock";
    Running demo(SB820_DEMO_PATH, {"--serve", path});
    for (int i = 0; i < 3; ++i) ASSERT_NE(demo.line(), "") << "the demo's heading";
    ToolTest::Outcome o = inspected({path});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lines(demo, lineCount(o.out)), o.out) << "the demo's own dump";
    EXPECT_EQ(demo.ended(SIGTERM), 0);
}
#endif

TEST(Sb820Inspect, JsonIsTheSameTreeAsOneDocument) {
    Served s;
    ToolTest::Outcome o = inspected({"--json", s.tcp()});
    ASSERT_EQ(o.status, 0) << o.err;
    Json const json = Json::parse(o.out);   // the whole output, one document
    EXPECT_EQ(json, s.json());
    // Read without the tool's own JSON code: the attributes as the server holds them.
    auto const [mode, names] = s.onLoop([&s] {
        std::vector<std::string> gpos;
        for (auto i = s.config().gpoIterConst(); i.ptr(); ++i) gpos.push_back(i->name().str());
        std::sort(gpos.begin(), gpos.end());
        return std::make_pair(stringValue(s.config().opMode()).str(), gpos);
    });
    EXPECT_EQ(json["type"], "Hardware::Sb820::Sb820Config");
    EXPECT_EQ(json["object"], "Kiv::Entity('sb820')");
    EXPECT_EQ(json["attributes"]["opMode"], mode);
    std::vector<std::string> keys;
    for (auto const& [key, member] : json["attributes"]["gpo"]["members"].items()) keys.push_back(key);
    EXPECT_EQ(keys, names);
    EXPECT_EQ(json["attributes"]["ham"]["attributes"]["size"], 4096);
}

TEST(Sb820Inspect, FollowPrintsEachChangeAsItArrivesUntilInterrupted) {
    Served s;
    std::string const tree = s.dump();
    Running tool = inspect({"--follow", s.path()});
    ASSERT_EQ(lines(tool, lineCount(tree)), tree);
    bool const diags = s.onLoop([&s] {
        Sb820Config& c = s.config();
        bool const toDiags = c.opMode() != diagsMode;
        c.opModeIs(toDiags ? diagsMode : normalMode);
        c.gpoIs("watched", output, c.ham(), 0x30, activeHi);
        c.gpo("watched")->activeTypeIs(Fru::activeInverted);
        c.gpoDel("watched");
        return toDiags;
    });
    EXPECT_EQ(event(tool), diags ? "sb820 opMode: 'diagsMode'" : "sb820 opMode: 'normalMode'");
    EXPECT_EQ(event(tool), "sb820 gpo['watched']: Kiv::Entity('sb820/watched')");
    EXPECT_EQ(event(tool), "sb820/watched activeType: 'activeInverted'");
    EXPECT_EQ(event(tool), "sb820 gpo['watched']: removed");
    EXPECT_EQ(tool.ended(SIGINT), 0);
    EXPECT_EQ(tool.out(), "");
    EXPECT_EQ(tool.err(), "");
}

TEST(Sb820Inspect, FollowSaysALostConnectionAndPrintsTheTreeAgainOnceReconnected) {
    Served s;
    std::string const tree = s.dump();
    Running tool = inspect({"--follow", s.path()});
    ASSERT_EQ(lines(tool, lineCount(tree)), tree);
    s.onLoop([&s] { s.stop(); });
    EXPECT_EQ(event(tool), "connection to " + s.path() + " lost: closed by the peer; reconnecting");
    // Changed while the tool is away: the tree again shows it.
    s.onLoop([&s] {
        for (int i = 0; i < 6; ++i) s.changes().step();
        s.serve();
    });
    std::string const again = s.dump();
    EXPECT_EQ(event(tool), "reconnected to " + s.path() + "; the tree again:");
    EXPECT_EQ(lines(tool, lineCount(again)), again);
    s.onLoop([&s] { s.config().configReadyIs(!s.config().configReady()); });
    EXPECT_EQ(event(tool).rfind("sb820 configReady: ", 0), 0u) << "changes are followed after it";
    EXPECT_EQ(tool.ended(SIGTERM), 0);
    EXPECT_EQ(tool.err(), "");
}

TEST(Sb820Inspect, FollowInJsonIsOneObjectALineForTheTreeEachChangeAndEachResync) {
    Served s;
    Running tool = inspect({"--follow", "--json", s.path()});
    auto next = [&tool] {
        std::string const line = tool.line();
        Json j = Json::parse(line);
        EXPECT_TRUE(std::regex_match(j["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT[\d:]{8}\.\d{6}Z)")))
            << line;
        EXPECT_EQ(j.begin().key(), "time");
        return j;
    };
    Json first = next();
    EXPECT_EQ(first["event"], "synced");
    EXPECT_EQ(first["address"], s.path());
    EXPECT_EQ(first["tree"], s.json());

    bool const ready = s.onLoop([&s] {
        s.config().configReadyIs(!s.config().configReady());
        return s.config().configReady();
    });
    Json change = next();
    change.erase("time");
    EXPECT_EQ(change, Json({{"event", "change"}, {"entity", "sb820"}, {"attribute", "configReady"}, {"value", ready}}));

    s.onLoop([&s] { s.stop(); });
    Json lost = next();
    EXPECT_EQ(lost["event"], "lost");
    EXPECT_EQ(lost["reason"], "connection to " + s.path() + " lost: closed by the peer");
    s.onLoop([&s] {
        s.changes().step();
        s.serve();
    });
    Json again = next();
    EXPECT_EQ(again["event"], "resynced");
    EXPECT_EQ(again["tree"], s.json());
    EXPECT_EQ(tool.ended(SIGTERM), 0);
    EXPECT_EQ(tool.err(), "");
}

// A peer on a Unix-domain socket that is not a configuration server.
class Peer {
public:
    explicit Peer(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path_.copy(a.sun_path, sizeof a.sun_path - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
            throw std::runtime_error("cannot listen on " + path_);
    }
    ~Peer() {
        if (peer_ >= 0) ::close(peer_);
        ::close(fd_);
    }
    Peer(Peer const&) = delete;
    Peer& operator=(Peer const&) = delete;
    // Waits for the tool to connect.
    bool accepted() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ToolTest::patienceMs) != 1) return false;
        peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }
    void says(std::string const& bytes) {
        ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void hangsUp() {
        ::close(peer_);
        peer_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
    int peer_ = -1;
};

TEST(Sb820Inspect, EachFailureIsOneLineWithTheAddressAndTheReason) {
    ServiceTest::Folder folder;
    std::string const missing = folder / "none.sock";
    // A TCP port that is bound but not listening refuses connections.
    int closedPort = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof in;
    ASSERT_EQ(::bind(closedPort, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
    ASSERT_EQ(::getsockname(closedPort, reinterpret_cast<sockaddr*>(&in), &length), 0);
    std::string const refusing = "127.0.0.1:" + std::to_string(ntohs(in.sin_port));

    struct Case {
        char const* what;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    Case const cases[] = {
        {"no socket", {missing}, 1, "cannot connect to " + missing + ": No such file or directory"},
        {"nothing listening", {"tcp:" + refusing}, 1, "cannot connect to " + refusing + ": Connection refused"},
        {"given up waiting",
         {"--retry", "--wait", "1", missing},
         1,
         "cannot connect to " + missing + ": No such file or directory (trying again)\nsb820-inspect: cannot connect to " +
             missing + ": No such file or directory (gave up after 1 s)"},
        {"not an address", {"tcp:localhost"}, 2, "'tcp:localhost' is not an address: TCP needs tcp:HOST:PORT (see --help)"},
        {"no address", {}, 2, "ADDRESS is required (see --help)"},
        {"a negative wait", {"--wait", "-1", missing}, 2, "--wait: '-1' is not a number of seconds from 0 to 86400 (see --help)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ToolTest::Outcome o = inspected(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "sb820-inspect: " + c.err + "\n");
    }
    ::close(closedPort);

    // Peers that accept and then do not serve a configuration.
    struct PeerCase {
        char const* what;
        std::function<void(Peer&)> answer;
        std::string err;
    };
    std::string const path = folder / "other.sock";
    PeerCase const peers[] = {
        {"another protocol", [](Peer& p) { p.says("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>hi</html>\n"); },
         path + " does not speak the attribute log: bytes that are not records"},
        {"silence", [](Peer&) {}, path + " does not speak the attribute log: it sent no record in 2000 ms"},
        {"hanging up", [](Peer& p) { p.hangsUp(); }, "connection to " + path + " lost: closed by the peer"},
    };
    for (PeerCase const& c : peers) {
        SCOPED_TRACE(c.what);
        Peer peer(path);
        // Silence is named after 2 s, well within the wait.
        Running tool = inspect({"--wait", "4", path});
        ASSERT_TRUE(peer.accepted());
        c.answer(peer);
        EXPECT_EQ(tool.ended(), 1);
        EXPECT_EQ(tool.out(), "");
        EXPECT_EQ(tool.err(), "sb820-inspect: " + c.err + "\n");
        ::unlink(path.c_str());
    }
}

// The tests run as root: the tool runs as another user, whom the server
// refuses by its credentials.
TEST(Sb820Inspect, AServerThatRefusesThisUserIsNamedWithItsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    constexpr uid_t nobody = 65534;
    Served s;
    // Opened up, so that the credential check is what stops the tool.
    ASSERT_EQ(::chmod(s.path().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(s.folder().c_str(), 0755), 0);
    ToolTest::Outcome o = inspected({s.path()}, RunOptions::asUser(nobody, nobody));
    if (o.status == 126 || o.status == 127) GTEST_SKIP() << "the tool cannot run as another user here: " << o.err;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "sb820-inspect: " + s.path() + " refused this replica: user 65534 (group 65534) is not allowed\n");
}

TEST(Sb820Inspect, RetryWaitsForAServerThatComesLater) {
    ServiceTest::Folder folder;
    std::string const path = folder / "later.sock";
    std::string const told = "sb820-inspect: cannot connect to " + path + ": No such file or directory (trying again)";
    {
        // Interrupted while it waits: nothing printed, and it says so.
        Running tool = inspect({"--retry", "--wait", "0", path});
        ASSERT_EQ(tool.errLine(), told);
        EXPECT_EQ(tool.ended(SIGTERM), 1);
        EXPECT_EQ(tool.out(), "");
        EXPECT_EQ(tool.err(), "sb820-inspect: interrupted before " + path + " sent its configuration\n");
    }
    Running tool = inspect({"--retry", "--wait", "0", path});
    ASSERT_EQ(tool.errLine(), told);
    Served s(path);
    EXPECT_EQ(tool.ended(), 0);
    EXPECT_EQ(tool.out(), s.dump());
    EXPECT_EQ(tool.err(), "");
}

TEST(Sb820Inspect, AnswersHelpAndVersion) {
    ToolTest::Outcome version = inspected({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "sb820-inspect (libHwSb820) " HWSB820_VERSION "\n");
    ToolTest::Outcome help = inspected({"--help"});
    EXPECT_EQ(help.status, 0);
    for (char const* option : {"ADDRESS", "--follow", "--json", "--wait", "--retry", "Exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " in:\n" << help.out;
    EXPECT_EQ(help.err, "");
}

} // namespace
