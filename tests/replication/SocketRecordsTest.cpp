// The state adapters' records over a real Unix-domain socket, between two
// activity threads: creation records and scalar changes of all five types,
// received byte for byte as the in-process pair carries them. The socket
// lives in a temporary folder removed at the end; every wait is bounded.
#include "Cases.h"
#include "Link.h"

#include <Kiv/Activity.h>
#include <Kiv/SocketConnection.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace replicationTest {
namespace {

constexpr auto limit = std::chrono::seconds(20);

// Creation records of one entity of each type, then scalar changes, on the
// stream `out`. Everything is made and released here, on the calling thread.
void changesWritten(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) {
    Kiv::Ptr<Sb820Config> config = Sb820ConfigCase::made();
    Kiv::Ptr<LedBlock> block = LedBlockCase::made();
    Kiv::Ptr<Sb820Gpo> gpo = Sb820GpoCase::made();
    Kiv::Ptr<FanController> fan = FanControllerCase::made();
    Kiv::Ptr<Sb820TempSensor> sensor = Sb820TempSensorCase::made();
    std::vector<Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>> adapters = {
        config->kivNboAttrLogSaIs(immediate(), 1, out, nullptr), block->kivNboAttrLogSaIs(immediate(), 1, out, nullptr),
        gpo->kivNboAttrLogSaIs(immediate(), 1, out, nullptr), fan->kivNboAttrLogSaIs(immediate(), 1, out, nullptr),
        sensor->kivNboAttrLogSaIs(immediate(), 1, out, nullptr)};
    for (auto const& sa : adapters) {
        sa->kivOnInit();
        sa->doSerializeOrphan();
    }
    config->opModeIs(diagsMode);
    config->configReadyIs(true);
    block->isNondestructingIs(true);
    gpo->activeTypeIs(Fru::activeInverted);
    sensor->truThermEnableIs(true);
    sensor->alertDisabledIs(true);
    adapters.clear();
    block->PtrInterface::isNondestructingIs(false);   // so that it can go
}

// What arrived on the accepting side, a record at a time, as it was on the
// wire; filled on the server's activity thread, read by the test's.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    Bytes bytes;
    std::size_t records = 0;

    // Everything received, once at least `size` bytes are there (or the limit passed).
    Bytes atLeast(std::size_t size) {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, limit, [&] { return bytes.size() >= size; });
        return bytes;
    }
};

// An input that keeps each record's wire bytes. It gets them only through
// the input's own framing checks (both tokens, the length), so a record
// that arrived damaged or split wrongly does not show up here whole.
class RecordingIn : public Kiv::NboAttrLog::In {
public:
    explicit RecordingIn(Received* to) : to_(to) {}

protected:
    void onRecordReady() override {
        std::uint8_t header[Kiv::Connection::headerSize];
        recordBegin(header);
        std::uint32_t const n = length();
        std::uint8_t const* payload = take(n);
        {
            std::lock_guard lock(to_->mutex);
            Bytes& b = to_->bytes;
            b.insert(b.end(), header, header + sizeof header);
            be(b, n, 4);
            b.push_back(1);
            b.insert(b.end(), payload, payload + n);
            b.push_back(3);
            ++to_->records;
        }
        recordEnd();
        to_->arrived.notify_all();
    }

private:
    Received* to_;
};

// An activity thread; work is posted to it and waited for.
struct ActivityThread {
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    std::thread thread{[a = activity] { a->run(); }};

    template <class F>
    void run(F f) {
        std::packaged_task<void()> task(std::move(f));
        auto done = task.get_future();
        activity->post([&task] { task(); });
        ASSERT_EQ(done.wait_for(limit), std::future_status::ready);
        done.get();
    }
    ~ActivityThread() {
        activity->stop();
        thread.join();
    }
};

// A socket path in a folder of its own, both removed at the end.
struct SocketPath {
    std::string folder;
    std::string path;
    SocketPath() {
        char templ[] = "/tmp/hwsb820-socket-XXXXXX";
        if (::mkdtemp(templ)) folder = templ;
        path = folder + "/records.sock";
    }
    ~SocketPath() {
        ::unlink(path.c_str());
        if (!folder.empty()) ::rmdir(folder.c_str());
    }
};

TEST(SocketRecords, UnixSocketCarriesTheBytesOfTheInProcessPair) {
    Bytes expected;
    {
        Link link;
        changesWritten(link.out());
        expected = link.queued();
    }
    ASSERT_GT(expected.size(), 10 * Kiv::Connection::recordOverhead);

    SocketPath where;
    ASSERT_FALSE(where.folder.empty());
    Received received;
    Kiv::ByteConnection::SideFactory const recording{
        [&received] { return Kiv::Ptr<Kiv::Connection::In>(new RecordingIn(&received)); },
        [] { return Kiv::Ptr<Kiv::Connection::Out>(new Kiv::NboAttrLog::Out); }};

    ActivityThread server, client;
    Kiv::Ptr<Kiv::SocketListener> listener;
    Kiv::Ptr<Kiv::SocketConnection> accepted, conn;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux;
    std::promise<void> acceptedSeen;
    server.run([&] {
        listener = Kiv::SocketListener::unixListenerIs(server.activity, where.path, recording,
                                                       [&](Kiv::Ptr<Kiv::SocketConnection> const& c) {
                                                           accepted = c;
                                                           acceptedSeen.set_value();
                                                       });
    });
    client.run([&] {
        conn = Kiv::SocketConnection::unixConnectionIs(client.activity, where.path, Kiv::NboAttrLog::factory());
        // As on the in-process pair: the sending side's input has a demultiplexer.
        demux = Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(conn->in()));
    });
    ASSERT_EQ(acceptedSeen.get_future().wait_for(limit), std::future_status::ready);

    client.run([&] { changesWritten(Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(conn->out())); });
    Bytes const got = received.atLeast(expected.size());
    EXPECT_EQ(got, expected);
    EXPECT_GE(received.records, 10u);

    // Each count changes on the thread that uses it.
    client.run([&] {
        conn->close();
        conn = nullptr;
        demux = nullptr;
    });
    server.run([&] {
        listener->close();
        listener = nullptr;
        accepted = nullptr;
    });
}

} // namespace
} // namespace replicationTest
