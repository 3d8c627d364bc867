// The server: any number of replicas over Unix and TCP kept equal to the
// source, one that goes mid-stream or misbehaves dropped alone, and the
// socket rules (nothing harmed, owner-only, only its own socket removed,
// peers of another user refused).
#include "ServiceFixture.h"

#include <Kiv/SocketConnection.h>

#include <fcntl.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

namespace {

using namespace ServiceTest;

// A raw peer on the server's Unix socket, for the peers a replica never is.
struct RawPeer {
    int fd = -1;
    explicit RawPeer(std::string const& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawPeer() {
        if (fd >= 0) ::close(fd);
    }
    void closeNow() {
        ::close(fd);
        fd = -1;
    }
};

TEST(ConfigServer, EightReplicasOverUnixAndTcpStayEqualToTheSourceThroughRandomChanges) {
    Served s;
    std::vector<Kiv::Ptr<ReplicaClient>> replicas;
    for (int i = 0; i < 8; ++i)
        replicas.push_back(ReplicaClient::ReplicaClientIs(s.activity, i % 2 ? s.tcpAddress() : s.unixAddress()));
    auto allEqual = [&] {
        for (auto const& r : replicas)
            if (!s.equal(*r)) return false;
        return true;
    };
    ASSERT_TRUE(s.until(allEqual)) << s.logText();
    EXPECT_EQ(s.server->replicas().size(), 8u);
    // Each is told where it connected as served, the TCP port taken included.
    std::map<std::string, int> where;
    for (ConfigServer::Replica const& r : s.server->replicas()) ++where[r.address];
    EXPECT_EQ(where, (std::map<std::string, int>{{s.unixAddress().text(), 4}, {s.tcpAddress().text(), 4}}));
    for (int i = 0; i < 40; ++i) {
        std::string const what = s.changes.step();
        if (i % 8 == 0) {
            ASSERT_TRUE(s.until(allEqual)) << "after " << what;
        }
    }
    ASSERT_TRUE(s.until(allEqual));
    ConfigServer::Counters const c = s.server->counters();
    EXPECT_EQ(c.connections, 8u);
    EXPECT_EQ(c.drops + c.disconnects, 0u) << s.logText();
    EXPECT_EQ(c.refusedWrites + c.failedRecords + c.unroutedRecords, 0u) << "a replica wrote";
    EXPECT_GT(c.recordsOut, 8u * 20u);
    for (auto const& r : replicas) EXPECT_EQ(r->connections(), 1u);
}

TEST(ConfigServer, PeersThatCloseEarlySendGarbageOrNeverReadGoAloneWithOneLineEach) {
    ConfigServer::Settings settings;
    settings.outputCapacity = 4 * 1024;
    settings.outputLimit = 64 * 1024;
    settings.stallLimit = 300ms;
    Served s(settings);
    Kiv::Ptr<ReplicaClient> real = ReplicaClient::ReplicaClientIs(s.activity, s.unixAddress());
    ASSERT_TRUE(s.until([&] { return s.equal(*real); })) << s.logText();

    RawPeer early(s.unixAddress().path());
    RawPeer garbage(s.unixAddress().path());
    RawPeer silent(s.unixAddress().path());
    ASSERT_TRUE(s.until([&] { return s.server->replicas().size() == 4; }));
    early.closeNow();
    std::string junk(4096, '\x5a');
    ASSERT_EQ(::write(garbage.fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    // The silent peer reads nothing while the changes pile up: its kernel
    // buffer fills, then its queue, and it is dropped as too slow or stalled.
    for (int i = 0; i < 4000 && s.server->counters().drops < 2; ++i) {
        s.changes.step();
        s.activity->poll();
    }
    ASSERT_TRUE(s.until([&] { return s.server->counters().drops == 2 && s.server->counters().disconnects == 1; }))
        << s.logText();
    ASSERT_TRUE(s.until([&] { return s.equal(*real); })) << "the real replica is served on";
    ConfigServer::Counters const c = s.server->counters();
    EXPECT_EQ(c.disconnects, 1u) << s.logText();
    EXPECT_EQ(c.dropsNotRecords, 1u) << s.logText();
    EXPECT_EQ(c.dropsStalled + c.dropsTooSlow, 1u) << s.logText();
    EXPECT_EQ(s.server->replicas().size(), 1u);
    std::size_t dropLines = 0, leftLines = 0;
    for (auto const& line : s.log) {
        dropLines += line.find(") dropped: ") != std::string::npos;
        leftLines += line.find(") disconnected: closed by the peer") != std::string::npos;
    }
    EXPECT_EQ(dropLines, 2u) << s.logText();
    EXPECT_EQ(leftLines, 1u) << s.logText();
    EXPECT_NE(s.logText().find("dropped: bytes that are not records"), std::string::npos) << s.logText();
}

TEST(ConfigServer, ASocketPathHarmsNothingAndTheSocketIsOwnerOnly) {
    Served s;
    // A regular file at the path is refused and left as it is.
    std::string const file = s.folder / "notes.txt";
    std::ofstream(file) << "keep me";
    Kiv::Ptr<ConfigServer> other = ConfigServer::ConfigServerIs(s.activity, s.config);
    try {
        other->listenIs(ServiceAddress::unixSocket(file));
        FAIL() << "a regular file was taken";
    } catch (Kiv::Exception const& e) {
        EXPECT_EQ(std::string(e.what()), file + " exists and is not a socket");
    }
    std::ifstream kept(file);
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "keep me");
    // A live server's socket is refused.
    try {
        other->listenIs(s.unixAddress());
        FAIL() << "a live server's socket was taken";
    } catch (Kiv::Exception const& e) {
        EXPECT_EQ(std::string(e.what()), s.unixAddress().path() + " is in use by a running server");
    }
    // Owner-only, whatever the umask.
    struct stat st {};
    ASSERT_EQ(::stat(s.unixAddress().path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    mode_t const was = ::umask(0);
    std::string const loose = s.folder / "loose.sock";
    other->listenIs(ServiceAddress::unixSocket(loose));
    ::umask(was);
    ASSERT_EQ(::stat(loose.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    other->close();
    EXPECT_FALSE(std::filesystem::exists(loose)) << "its own socket is removed";
}

TEST(ConfigServer, AStaleSocketIsReplacedAndOnlyTheSocketMadeIsRemoved) {
    Served s;
    std::string const path = s.folder / "second.sock";
    // A stale socket: bound, then left behind by a process that went.
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    ConfigServer::Settings quiet;
    quiet.log = [&s](std::string const& line) { s.log.push_back(line); };
    Kiv::Ptr<ConfigServer> first = ConfigServer::ConfigServerIs(s.activity, s.config, quiet);
    first->listenIs(ServiceAddress::unixSocket(path));
    // Another server takes the path over once the first's socket is gone
    // from it; the first one's close must leave the second's socket alone.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    Kiv::Ptr<ConfigServer> second = ConfigServer::ConfigServerIs(s.activity, s.config, quiet);
    second->listenIs(ServiceAddress::unixSocket(path));
    first->close();
    EXPECT_TRUE(std::filesystem::exists(path));
    Kiv::Ptr<ReplicaClient> r = ReplicaClient::ReplicaClientIs(s.activity, ServiceAddress::unixSocket(path));
    EXPECT_TRUE(s.until([&] { return s.equal(*r); })) << "the second server serves";
    second->close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A peer of another user: the tests run as root, so a child process drops
// to another uid and connects; the server refuses it, tells it why and
// logs it. With that uid allowed, the same child is served.
TEST(ConfigServer, APeerOfAnotherUserIsRefusedUnlessAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    constexpr uid_t nobody = 65534;
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "refused");
        ConfigServer::Settings settings;
        if (allow) settings.allowedUsers = {nobody};
        Served s(settings);
        std::string const path = s.unixAddress().path();
        // The socket itself is owner-only: open it up so that the
        // credential check is what stops the peer.
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(s.folder.path.c_str(), 0755), 0);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        bool ended = false;   // the child's end wakes the loop
        s.activity->signalReactorIs({SIGCHLD}, [&](int) { ended = true; });
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            path.copy(a.sun_path, sizeof a.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(4);
            // Whatever arrives, until the server closes (refused) or the
            // first kilobytes (served), goes back to the parent.
            char buffer[4096];
            ssize_t n;
            std::size_t total = 0;
            while (total < 2048 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
                total += static_cast<std::size_t>(n);
                if (::write(fds[1], buffer, static_cast<std::size_t>(n)) != n) ::_exit(5);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        std::string got;
        int status = 0;
        ASSERT_TRUE(s.until([&] { return ended; })) << s.logText();
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        s.activity->signalReactorIs({SIGCHLD}, nullptr);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ConfigServer::Counters const c = s.server->counters();
        if (allow) {
            EXPECT_EQ(c.refusedPeers, 0u);
            EXPECT_EQ(c.connections, 1u);
            EXPECT_NE(got.find("Hardware::Sb820::Sb820Config"), std::string::npos) << "served the tree";
        } else {
            EXPECT_EQ(c.refusedPeers, 1u);
            EXPECT_EQ(c.connections, 0u);
            EXPECT_NE(got.find("user 65534 (group 65534) is not allowed"), std::string::npos) << "told why";
            EXPECT_EQ(got.find("Hardware::Sb820::Sb820Config"), std::string::npos) << "served nothing";
            EXPECT_NE(s.logText().find("refused pid "), std::string::npos) << s.logText();
        }
    }
}

} // namespace
