// The demo's two halves as separate processes, as a user runs them: one
// --serve and any number of --replica, each replica's tree equal to the
// server's, one killed with SIGKILL leaving the rest served, the loops
// asleep while nothing changes, and the one-line refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the demo program as child processes and judges them by what they print, how they exit and
// what they leave on disk. A child's standard output runs through a pipe into one growing string;
// printed waits for a text in it and moves a cursor past the match, so a test asks for lines in
// the order the child writes them. Once the awaited line has come, servedTree and replicaTree cut
// the trees out of that string for comparison. Each test declares its Folder before its children,
// so they are killed and reaped before the directory goes.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The demo running with its standard output read back through a pipe.
class Demo {
public:
    // Standard error goes to `errors` when it is given.
    explicit Demo(std::vector<std::string> args, std::string const& errors = {}) {
        // Both pipe ends are close-on-exec, so children started later do not inherit them; the
        // dup2 onto descriptor 1 clears the flag for this child's copy alone.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (!errors.empty())
            ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // argv holds pointers into these strings, so args is changed first and left alone until
        // the spawn has returned.
        args.insert(args.begin(), SB820_DEMO_PATH);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of a pid; with pid_ at -1, signalled and
        // waited leave the system alone.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // With the parent's write end closed, read can return 0 once the child has ended.
        out_ = out[0];
    }
    ~Demo() {
        signalled(SIGKILL);
        waited();
        if (out_ >= 0) ::close(out_);
    }
    pid_t pid() const { return pid_; }

    // Reads its output until `text` has appeared after what was matched
    // before; false at its end or after `limit`.
    bool printed(std::string const& text, std::chrono::milliseconds limit = 20s) {
        // One deadline covers the whole call, however many chunks arrive; poll gets what is left
        // of it.
        auto const end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The search restarts at from_ after each chunk, so a text split between two reads is
            // still found. Output already read is searched before the time is looked at.
            std::size_t const at = out.find(text, from_);
            if (at != std::string::npos) {
                from_ = at + text.size();
                return true;
            }
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[8192];
            ssize_t const n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return false;
            out.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void signalled(int s) {
        // The guard matters: kill with -1 would signal every process this user may signal.
        if (pid_ > 0) ::kill(pid_, s);
    }
    int waited() {
        // A child is reaped once; later calls, the destructor's among them, get the stored status.
        if (pid_ <= 0) return status_;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        // A child ended by a signal gives -1, which no exit status can be.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    // Voluntary context switches of all its threads so far.
    long wakeUps() const {
        long total = 0;
        for (auto const& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
            std::ifstream status(task.path() / "status");
            // The match is at the line's start, so nonvoluntary_ctxt_switches is not counted; the
            // label with its colon is 24 characters, and stol skips the blank after it.
            for (std::string line; std::getline(status, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
        }
        return total;
    }

    std::string out;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    int out_ = -1;
    std::size_t from_ = 0;
};

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "sb820-demo-service.XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place; path stays empty when it fails.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        // The error_code form keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The server's tree as it printed it, and a replica's without its margin.
std::string servedTree(std::string const& out) {
    // The heading's tail is 17 characters, so the tree starts at from + 17. It ends with the
    // newline of the configReady line: to is the newline before that line, hence the search from
    // to + 1. Both texts must already have been read.
    std::size_t const from = out.find("members by key):\n");
    std::size_t const to = out.find("\n  configReady: ", from);
    return out.substr(from + 17, out.find('\n', to + 1) + 1 - (from + 17));
}
std::string replicaTree(std::string const& out, std::string const& header = "the configuration:\n") {
    std::string tree;
    std::size_t at = out.find(header);
    std::istringstream lines(out.substr(at + header.size()));
    // The margin is 16 characters: 3 blanks, the 9 of [replica], 4 blanks. A line "   [replica]
    // configReady: true" thus becomes "  configReady: true", as the server prints it. The first
    // line without the margin ends the tree.
    for (std::string line; std::getline(lines, line) && line.rfind("   [replica]    ", 0) == 0;)
        tree += line.substr(16) + '\n';
    return tree;
}

TEST(DemoService, ReplicasInOtherProcessesGetTheServersTreeAndOneKilledLeavesTheRestServed) {
    Folder f;
    std::string const socket = (f.path / "sb820.sock").string();
    Demo server({"--serve", socket});
    ASSERT_TRUE(server.printed("  configReady: true\n")) << server.out;
    std::string const tree = servedTree(server.out);
    std::vector<std::unique_ptr<Demo>> replicas;
    // Held by pointer, so a growing vector never copies a Demo, whose destructor kills its child.
    for (int i = 0; i < 3; ++i) replicas.push_back(std::make_unique<Demo>(std::vector<std::string>{"--replica", socket}));
    for (auto& r : replicas) {
        ASSERT_TRUE(r->printed("[replica]      configReady: true\n")) << r->out;
        EXPECT_EQ(replicaTree(r->out), tree);
    }
    replicas[1]->signalled(SIGKILL);
    EXPECT_EQ(replicas[1]->waited(), -1);
    ASSERT_TRUE(server.printed(") disconnected: closed by the peer\n")) << server.out;
    // Another one comes and is served; the two left are still connected.
    Demo late({"--replica", "unix:" + socket});
    ASSERT_TRUE(late.printed("[replica]      configReady: true\n")) << late.out;
    EXPECT_EQ(replicaTree(late.out), tree);
    server.signalled(SIGTERM);
    // Four served are the first three and the late one; the one disconnected is the killed
    // replica.
    EXPECT_TRUE(server.printed("stopped: 4 replicas served, 1 disconnected, 0 dropped")) << server.out;
    EXPECT_EQ(server.waited(), 0);
    EXPECT_FALSE(fs::exists(socket)) << "its socket is removed";
    for (auto* r : {replicas[0].get(), replicas[2].get(), &late}) {
        EXPECT_TRUE(r->printed("lost: closed by the peer; trying again\n")) << r->out;
        r->signalled(SIGTERM);
        // The cursor is already past the first tree, so this matches a second printing.
        EXPECT_TRUE(r->printed("[replica]      configReady: true\n")) << "its tree at the end";
        EXPECT_EQ(r->waited(), 0);
    }
}

TEST(DemoService, AnIdleServerAndReplicaSleep) {
    Folder f;
    std::string const socket = (f.path / "sb820.sock").string();
    Demo server({"--serve", socket});
    ASSERT_TRUE(server.printed("  configReady: true\n"));
    Demo replica({"--replica", socket});
    ASSERT_TRUE(replica.printed("[replica]      configReady: true\n"));
    // Waits for the server's side of the connection too, so that its work falls before the first
    // count.
    ASSERT_TRUE(server.printed(") connected on "));
    long const serverBefore = server.wakeUps(), replicaBefore = replica.wakeUps();
    std::this_thread::sleep_for(3s);   // the measured idle time itself
    // A loop polling every 100 ms would add about 30 switches in this time.
    EXPECT_LE(server.wakeUps() - serverBefore, 3) << "the server woke while idle";
    EXPECT_LE(replica.wakeUps() - replicaBefore, 3) << "the replica woke while idle";
}

TEST(DemoService, ChangesEverySecondReachTheReplicaAsOneLineEach) {
    Folder f;
    std::string const socket = (f.path / "sb820.sock").string();
    Demo server({"--serve", socket, "--changes"});
    // The server is not waited for here, hence --retry; without it a replica that finds no socket
    // exits with 1, as the last test shows.
    Demo replica({"--replica", socket, "--retry"});
    ASSERT_TRUE(replica.printed("[replica]      configReady: true\n")) << replica.out;
    for (char const* line : {"[replica] sb820 opMode: 'diagsMode'\n",
                             "[replica] sb820/slotReset activeType: 'activeInverted'\n",
                             "[replica] sb820 gpo['spare']: Kiv::Entity('sb820/spare')\n"})
        ASSERT_TRUE(replica.printed(line, 10s)) << replica.out;
    ASSERT_TRUE(server.printed("change 3: gpoIs spare (output, offset 0x0c)\n")) << server.out;
    // Stopped while in sync, both print the tree they end with: the same.
    server.signalled(SIGSTOP);   // no change between the two ends
    replica.signalled(SIGTERM);
    ASSERT_TRUE(replica.printed("[replica] the configuration at the end:\n")) << replica.out;
    ASSERT_TRUE(replica.printed("[replica]      configReady: true\n")) << replica.out;
    // A stopped process acts on SIGTERM only once it is continued.
    server.signalled(SIGCONT);
    server.signalled(SIGTERM);
    ASSERT_TRUE(server.printed("the configuration at the end:\n")) << server.out;
    ASSERT_TRUE(server.printed("\nstopped: ")) << server.out;
    // The heading is 30 characters with its newline. Cutting at "stopped: " below keeps the
    // newline of the tree's last line, which replicaTree also adds.
    std::string const serverEnd = server.out.substr(server.out.rfind("the configuration at the end:\n") + 30);
    std::string const replicaEnd = replicaTree(replica.out, "the configuration at the end:\n");
    EXPECT_EQ(serverEnd.substr(0, serverEnd.find("stopped: ")), replicaEnd);
}

std::string contents(fs::path const& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DemoService, RefusalsAreOneLine) {
    Folder f;
    std::string const errors = (f.path / "errors").string();
    std::string const missing = (f.path / "none.sock").string();
    Demo replica({"--replica", missing}, errors);
    EXPECT_EQ(replica.waited(), 1);
    // Comparing the whole file also shows that nothing else was written; waited has returned, so
    // the message is complete.
    EXPECT_EQ(contents(errors), "sb820-demo: cannot connect to " + missing + ": No such file or directory\n");

    std::string const file = (f.path / "notes.txt").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // server starts.
    std::ofstream(file) << "keep me";
    // The errors file is opened with O_TRUNC, so the replica's message is gone before this one is
    // written.
    Demo server({"--serve", file}, errors);
    EXPECT_EQ(server.waited(), 1);
    EXPECT_EQ(contents(errors), "sb820-demo: " + file + " exists and is not a socket\n");
    EXPECT_EQ(contents(file), "keep me");
}

} // namespace
