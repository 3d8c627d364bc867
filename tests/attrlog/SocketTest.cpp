// Records over real sockets between two activity threads: a Unix-domain
// socket and a TCP loopback socket, a full stream that resumes as the socket
// drains, and the close reported to the other side. Bounded in time.
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/SocketConnection.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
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

// Sends `records` int records from the connecting side to the accepting one
// with a small output bound, so that the writer defers and resumes.
void exchange(Kiv::Ptr<Kiv::SocketListener> (*listen)(Thread&, Kiv::SocketListener::AcceptReactor),
              Kiv::Ptr<Kiv::SocketConnection> (*connect)(Thread&, Kiv::SocketListener&)) {
    constexpr unsigned records = 2000;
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
    } writer{Kiv::dynamicPtrCast<Out>(conn->out())};
    client.run([&] {
        writer.out->capacityIs(256);
        writer.write();
        return 0;
    });
    std::shared_future<void> done = server.run([&] { return counter ? counter->done.get_future().share() : std::shared_future<void>(); });
    ASSERT_TRUE(done.valid());
    ASSERT_EQ(done.wait_for(limit), std::future_status::ready);
    client.run([&] {
        EXPECT_GT(writer.deferrals, 0u) << "the small bound made the writer wait";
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

TEST(Socket, UnixDomainCarriesRecordsAndResumesAfterFull) {
    exchange(
        [](Thread& t, Kiv::SocketListener::AcceptReactor r) {
            std::string path = "/tmp/kiv-attrlog-" + std::to_string(::getpid()) + ".sock";
            return t.run([&] { return Kiv::SocketListener::unixListenerIs(t.activity, path, Kiv::NboAttrLog::factory(), r); });
        },
        [](Thread& t, Kiv::SocketListener&) {
            std::string path = "/tmp/kiv-attrlog-" + std::to_string(::getpid()) + ".sock";
            return Kiv::SocketConnection::unixConnectionIs(t.activity, path, Kiv::NboAttrLog::factory());
        });
}

TEST(Socket, TcpLoopbackCarriesRecordsAndResumesAfterFull) {
    exchange(
        [](Thread& t, Kiv::SocketListener::AcceptReactor r) {
            return t.run([&] { return Kiv::SocketListener::tcpListenerIs(t.activity, 0, Kiv::NboAttrLog::factory(), r); });
        },
        [](Thread& t, Kiv::SocketListener& l) {
            return Kiv::SocketConnection::tcpConnectionIs(t.activity, l.port(), Kiv::NboAttrLog::factory());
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
