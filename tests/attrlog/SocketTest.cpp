// Records over real sockets between two activity threads: a Unix-domain
// socket and a TCP loopback socket, a full stream that resumes as the socket
// drains, and the close reported to the other side. Bounded in time.
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/SocketConnection.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kiv::NboAttrLog::In;
using Kiv::NboAttrLog::Out;
using Token = Kiv::Connection::Out::TransactToken;
constexpr auto limit = std::chrono::seconds(20);

// Counts the int records routed to it and tells when `expected` arrived.
class Counter : public Kiv::Entity::KivNboAttrLogSa {
public:
    Counter(Kiv::Ptr<Out> const& out, unsigned expected) : KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, out, nullptr), expected(expected) {}
    void handleAttrDeserialization(Kiv::AttributeId, DeserializationOptions, unsigned int, Kiv::Ptr<In> const& input) override {
        Kiv::Ptr<In> in = input ? input : pairedIn();
        if (in->nextint() != static_cast<int>(received)) ordered = false;
        if (++received == expected) done.set_value();
    }
    unsigned expected;
    unsigned received = 0;
    bool ordered = true;
    std::promise<void> done;
};

// Answers each int record with the next number on its own stream, until
// `rounds` arrived; `done` tells when the last one did.
class Echo : public Kiv::Entity::KivNboAttrLogSa {
public:
    Echo(Kiv::Ptr<Out> const& out, int rounds) : KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, out, nullptr), out(out), rounds(rounds) {}
    void handleAttrDeserialization(Kiv::AttributeId, DeserializationOptions, unsigned int, Kiv::Ptr<In> const& input) override {
        Kiv::Ptr<In> in = input ? input : pairedIn();
        int const n = in->nextint();
        if (n != last + 2 && last >= 0) ordered = false;
        last = n;
        if (n + 1 >= rounds) {
            done.set_value();
            return;
        }
        sent(n + 1);
    }
    void sent(int n) {
        out->nextHeaderIs({0x21, 300, true, 0, 0, false});
        *out << Token::open << n << Token::close;
    }
    Kiv::Ptr<Out> out;
    int rounds;
    int last = -1;
    bool ordered = true;
    std::promise<void> done;
};

// One activity thread; everything on it goes through run().
struct Thread {
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    std::thread thread{[a = activity] { a->run(); }};
    template <class F>
    auto run(F f) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        activity->post([&task] { task(); });
        EXPECT_EQ(result.wait_for(limit), std::future_status::ready);
        return result.get();
    }
    ~Thread() {
        activity->stop();
        thread.join();
    }
};

using Listen = Kiv::Ptr<Kiv::SocketListener> (*)(Thread&, Kiv::SocketListener::AcceptReactor);
using Connect = Kiv::Ptr<Kiv::SocketConnection> (*)(Thread&, Kiv::SocketListener&);

// Sends `records` int records from the connecting side to the accepting one
// with an output bound of `capacity`: a small one makes the writer defer and
// resume, a large one sends everything at once, far more than one read takes.
void exchange(Listen listen, Connect connect, unsigned records = 2000, std::size_t capacity = 256) {
    Thread server, client;
    Kiv::Ptr<Kiv::SocketConnection> accepted;
    Kiv::Ptr<Counter> counter;
    std::promise<void> closedSeen, acceptedSeen;
    auto listener = listen(server, [&](Kiv::Ptr<Kiv::SocketConnection> const& c) {
        accepted = c;
        auto in = Kiv::dynamicPtrCast<In>(c->in());
        counter = Kiv::Ptr<Counter>(new Counter(Kiv::dynamicPtrCast<Out>(c->out()), records));
        counter->doEntityIdIs(0x21, Kiv::NboAttrLog::Demuxer::DemuxerIs(in), true);
        c->closedReactorIs([&closedSeen] { closedSeen.set_value(); });
        acceptedSeen.set_value();
    });
    Kiv::Ptr<Kiv::SocketConnection> conn = client.run([&] { return connect(client, *listener); });
    ASSERT_TRUE(conn);
    ASSERT_EQ(acceptedSeen.get_future().wait_for(limit), std::future_status::ready);

    // The writer: a record whenever there is room, resumed by the drain.
    struct Writer {
        Kiv::Ptr<Out> out;
        unsigned next = 0, deferrals = 0;
        void write() {
            while (next < records) {
                if (!out->hasSufficientBuffer()) {
                    ++deferrals;
                    out->roomReactorIs([this] { write(); });
                    return;
                }
                out->nextHeaderIs({0x21, 300, true, 0, 0, false});
                *out << Token::open << static_cast<int>(next++) << Token::close;
            }
        }
        unsigned records;
    } writer{Kiv::dynamicPtrCast<Out>(conn->out()), 0, 0, records};
    client.run([&] {
        writer.out->capacityIs(capacity);
        writer.write();
        return 0;
    });
    std::shared_future<void> done = server.run([&] { return counter ? counter->done.get_future().share() : std::shared_future<void>(); });
    ASSERT_TRUE(done.valid());
    ASSERT_EQ(done.wait_for(limit), std::future_status::ready);
    client.run([&] {
        if (capacity < 4096) {
            EXPECT_GT(writer.deferrals, 0u) << "the small bound made the writer wait";
        }
        return 0;
    });
    server.run([&] {
        EXPECT_EQ(counter->received, records);
        EXPECT_TRUE(counter->ordered);
        return 0;
    });

    // Closing one end is reported at the other.
    client.run([&] {
        conn->close();
        return 0;
    });
    EXPECT_EQ(closedSeen.get_future().wait_for(limit), std::future_status::ready);
    server.run([&] {
        listener->close();
        listener = nullptr;   // every count changes on the thread that uses it
        accepted = nullptr;
        counter = nullptr;
        return 0;
    });
    client.run([&] {
        conn = nullptr;
        writer.out = nullptr;
        return 0;
    });
}

std::string unixPath() { return "/tmp/kiv-attrlog-" + std::to_string(::getpid()) + ".sock"; }

Kiv::Ptr<Kiv::SocketListener> unixListen(Thread& t, Kiv::SocketListener::AcceptReactor r) {
    return t.run([&] { return Kiv::SocketListener::unixListenerIs(t.activity, unixPath(), Kiv::NboAttrLog::factory(), r); });
}
Kiv::Ptr<Kiv::SocketConnection> unixConnect(Thread& t, Kiv::SocketListener&) {
    return Kiv::SocketConnection::unixConnectionIs(t.activity, unixPath(), Kiv::NboAttrLog::factory());
}
Kiv::Ptr<Kiv::SocketListener> tcpListen(Thread& t, Kiv::SocketListener::AcceptReactor r) {
    return t.run([&] { return Kiv::SocketListener::tcpListenerIs(t.activity, 0, Kiv::NboAttrLog::factory(), r); });
}
Kiv::Ptr<Kiv::SocketConnection> tcpConnect(Thread& t, Kiv::SocketListener& l) {
    return Kiv::SocketConnection::tcpConnectionIs(t.activity, l.port(), Kiv::NboAttrLog::factory());
}

TEST(Socket, UnixDomainCarriesRecordsAndResumesAfterFull) {
    exchange(unixListen, unixConnect);
    exchange(unixListen, unixConnect, 40000, std::size_t(1) << 22);   // about 1.3 MB written at once
}

TEST(Socket, TcpLoopbackCarriesRecordsAndResumesAfterFull) {
    exchange(tcpListen, tcpConnect);
    exchange(tcpListen, tcpConnect, 40000, std::size_t(1) << 22);
}

// A record at a time each way between two threads: every read finds the
// socket empty after it, and the next record must still wake its reader.
void pingPong(Listen listen, Connect connect) {
    constexpr int rounds = 3000;
    Thread server, client;
    Kiv::Ptr<Kiv::SocketConnection> accepted;
    Kiv::Ptr<Echo> back;
    std::promise<void> acceptedSeen;
    auto listener = listen(server, [&](Kiv::Ptr<Kiv::SocketConnection> const& c) {
        accepted = c;
        back = Kiv::Ptr<Echo>(new Echo(Kiv::dynamicPtrCast<Out>(c->out()), rounds));
        back->doEntityIdIs(0x21, Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<In>(c->in())), true);
        acceptedSeen.set_value();
    });
    Kiv::Ptr<Kiv::SocketConnection> conn;
    Kiv::Ptr<Echo> forth;
    client.run([&] {
        conn = connect(client, *listener);
        forth = Kiv::Ptr<Echo>(new Echo(Kiv::dynamicPtrCast<Out>(conn->out()), rounds));
        forth->doEntityIdIs(0x21, Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<In>(conn->in())), true);
        return 0;
    });
    ASSERT_EQ(acceptedSeen.get_future().wait_for(limit), std::future_status::ready);
    client.run([&] {
        forth->sent(0);
        return 0;
    });
    auto const last = (rounds - 1) % 2 == 0 ? back->done.get_future() : forth->done.get_future();
    ASSERT_EQ(last.wait_for(limit), std::future_status::ready) << "a record waited for a wake-up that never came";
    server.run([&] {
        EXPECT_TRUE(back->ordered);
        EXPECT_EQ(back->last, (rounds - 1) % 2 == 0 ? rounds - 1 : rounds - 2);
        listener->close();
        listener = nullptr;
        accepted = nullptr;
        back = nullptr;
        return 0;
    });
    client.run([&] {
        EXPECT_TRUE(forth->ordered);
        conn->close();
        conn = nullptr;
        forth = nullptr;
        return 0;
    });
}

TEST(Socket, EachOfManySingleRecordsWakesItsReaderOverUnixAndTcp) {
    pingPong(unixListen, unixConnect);
    pingPong(tcpListen, tcpConnect);
}

// The peer writes a record and closes while the reader's loop is busy, its
// read queued: one readiness then reports both, and the close must not wait
// for another.
void recordThenClose(Listen listen, Connect connect) {
    Thread server, client;
    Kiv::Ptr<Kiv::SocketConnection> accepted;
    std::promise<void> acceptedSeen;
    auto listener = listen(server, [&](Kiv::Ptr<Kiv::SocketConnection> const& c) {
        accepted = c;
        acceptedSeen.set_value();
    });
    Kiv::Ptr<Kiv::SocketConnection> conn;
    Kiv::Ptr<Counter> counter;
    std::promise<void> closedSeen;
    client.run([&] {
        conn = connect(client, *listener);
        counter = Kiv::Ptr<Counter>(new Counter(Kiv::dynamicPtrCast<Out>(conn->out()), 1));
        counter->doEntityIdIs(0x21, Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<In>(conn->in())), true);
        conn->closedReactorIs([&closedSeen] { closedSeen.set_value(); });
        return 0;
    });
    ASSERT_EQ(acceptedSeen.get_future().wait_for(limit), std::future_status::ready);
    std::promise<void> busy, written;
    std::shared_future<void> const sent = written.get_future().share();
    client.activity->post([&busy, sent] {
        busy.set_value();
        sent.wait_for(limit);
    });
    busy.get_future().wait();
    server.run([&] {
        auto out = Kiv::dynamicPtrCast<Out>(accepted->out());
        out->nextHeaderIs({0x21, 300, true, 0, 0, false});
        *out << Token::open << 0 << Token::close;
        accepted->close();
        accepted = nullptr;
        return 0;
    });
    written.set_value();
    EXPECT_EQ(closedSeen.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the close was never seen";
    client.run([&] {
        EXPECT_EQ(counter->received, 1u);
        conn->close();
        conn = nullptr;
        counter = nullptr;
        return 0;
    });
    server.run([&] {
        listener->close();
        listener = nullptr;
        return 0;
    });
}

TEST(Socket, ARecordAndTheCloseBehindItAreBothSeenOverUnixAndTcp) {
    recordThenClose(unixListen, unixConnect);
    recordThenClose(tcpListen, tcpConnect);
}

// A program this process starts inherits none of its sockets: a child that
// held a connection would keep the peer from seeing it close. One loop
// opens and closes them all, and the descriptors are looked at on it.
TEST(Socket, ListenersAndConnectionsAreClosedOnExec) {
    Thread t;
    Kiv::Ptr<Kiv::SocketConnection> accepted;
    std::promise<void> acceptedSeen;
    auto unixListener = unixListen(t, [&](Kiv::Ptr<Kiv::SocketConnection> const& c) {
        accepted = c;
        acceptedSeen.set_value();
    });
    auto tcpListener = tcpListen(t, [](Kiv::Ptr<Kiv::SocketConnection> const&) {});
    Kiv::Ptr<Kiv::SocketConnection> conn = t.run([&] { return unixConnect(t, *unixListener); });
    ASSERT_EQ(acceptedSeen.get_future().wait_for(limit), std::future_status::ready);
    t.run([&] {
        unsigned sockets = 0;
        for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            int const fd = std::stoi(entry.path().filename().string());
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
            ++sockets;
            EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "socket descriptor " << fd << " is inherited by child programs";
        }
        EXPECT_GE(sockets, 4u) << "two listeners and both ends of a connection";
        conn->close();
        conn = nullptr;
        accepted = nullptr;
        unixListener->close();
        tcpListener->close();
        unixListener = tcpListener = nullptr;
        return 0;
    });
}

TEST(Socket, RefusedConnectionRaises) {
    Thread t;
    std::string path = "/tmp/kiv-attrlog-none-" + std::to_string(::getpid()) + ".sock";
    t.run([&] {
        EXPECT_THROW(Kiv::SocketConnection::unixConnectionIs(t.activity, path, Kiv::NboAttrLog::factory()), Kiv::Exception);
        return 0;
    });
}

} // namespace
