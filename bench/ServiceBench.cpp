// Service figures: one change fanned out by the configuration server to N
// replicas over Unix-domain sockets.
//
//   service/fanout/kiv/N      a ConfigServer serving a configuration on a
//                             Unix-domain socket and N ReplicaClients of it,
//                             all on this thread's activity; one iteration
//                             flips configReady at the source and runs the
//                             loop until every replica has told its change
//                             reactor; the unit is one replica
//   service/fanout/socket/N   the floor: the bytes of that change's record
//                             written to N Unix-domain socket pairs, then
//                             read back from each; the unit is one pair
//
// N is 1, 8 and 64. Both sides use the same kind of call (one write and one
// read a replica); the floor needs no wake-up, as its reader knows the bytes
// are there, while ours finds its readable sockets through the loop.
#include "RatioTable.h"

#include <HwSb820>

#include <Kiv/Activity.h>
#include <Kiv/Connection.h>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace Sb820 = Hardware::Sb820;
using namespace std::chrono_literals;

constexpr auto patience = 20s;   // the longest wait for anything the loop does

// A served configuration and `n` replicas of it on one activity, each
// counted when its change reactor hears a change.
struct FanOut {
    std::string dir;
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Sb820::Sb820Config> source = Sb820::sb820ConfigFactory("chip");
    Kiv::Ptr<Sb820::ConfigServer> server;
    std::vector<Kiv::Ptr<Sb820::ReplicaClient>> replicas;
    std::uint64_t heard = 0;

    explicit FanOut(int n) {
        dir = (std::filesystem::temp_directory_path() / "sb820-bench.XXXXXX").string();
        if (!::mkdtemp(dir.data())) throw std::runtime_error("no scratch folder");
        Sb820::ConfigServer::Settings settings;
        settings.log = [](std::string const&) {};   // connections are not news here
        server = Sb820::ConfigServer::ConfigServerIs(activity, source, settings);
        Sb820::ServiceAddress const at = Sb820::ServiceAddress::unixSocket(dir + "/s");
        server->listenIs(at);
        for (int i = 0; i < n; ++i) {
            auto r = Sb820::ReplicaClient::ReplicaClientIs(activity, at);
            r->changeReactorIs([this](Kiv::Entity const&, Kiv::AttributeId, Kiv::GenericIf const*) { ++heard; });
            replicas.push_back(r);
        }
        activity->runUntil(
            [this] {
                for (auto const& r : replicas)
                    if (!r->isSynced()) return false;
                return true;
            },
            patience);
    }
    ~FanOut() {
        for (auto const& r : replicas) r->close();
        replicas.clear();
        server->close();
        activity->poll();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    bool synced() const {
        for (auto const& r : replicas)
            if (!r->isSynced() || r->config()->configReady() != source->configReady()) return false;
        return true;
    }
};

void kivFanOut(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    FanOut f(n);
    if (!f.synced()) {
        state.SkipWithError("the replicas did not synchronise");
        return;
    }
    bool ready = f.source->configReady();
    std::uint64_t expected = f.heard;
    for (auto _ : state) {
        ready = !ready;
        f.source->configReadyIs(ready);
        expected += static_cast<std::uint64_t>(n);
        if (!f.activity->runUntil([&f, expected] { return f.heard >= expected; }, patience)) {
            state.SkipWithError("a replica did not hear the change");
            break;
        }
    }
    if (f.heard != expected || !f.synced()) state.SkipWithError("the replicas heard other than one change each");
    bench::unitsIs(state, n);
}

void socketFanOut(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    std::vector<int> writers, readers;
    for (int i = 0; i < n; ++i) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
            state.SkipWithError("no socket pair");
            break;
        }
        writers.push_back(fds[0]);
        readers.push_back(fds[1]);
    }
    // A bool record: header, length, the two tokens and one byte.
    std::uint8_t record[Kiv::Connection::recordOverhead + 1] = {};
    std::uint8_t back[sizeof record];
    bool failed = writers.size() != static_cast<std::size_t>(n);
    for (auto _ : state) {
        if (failed) break;
        for (int fd : writers)
            if (::write(fd, record, sizeof record) != static_cast<ssize_t>(sizeof record)) failed = true;
        for (int fd : readers) {
            std::size_t got = 0;
            while (got < sizeof back) {
                ssize_t const r = ::read(fd, back + got, sizeof back - got);
                if (r <= 0) {
                    failed = true;
                    break;
                }
                got += static_cast<std::size_t>(r);
            }
            benchmark::DoNotOptimize(back);
        }
    }
    if (failed) state.SkipWithError("a socket pair failed");
    for (int fd : writers) ::close(fd);
    for (int fd : readers) ::close(fd);
    bench::unitsIs(state, n);
}

int registered = [] {
    // Named service/fanout/kiv/N and service/fanout/socket/N by their argument.
    bench::measured(benchmark::RegisterBenchmark("service/fanout/kiv", kivFanOut)->Arg(1)->Arg(8)->Arg(64));
    bench::measured(benchmark::RegisterBenchmark("service/fanout/socket", socketFanOut)->Arg(1)->Arg(8)->Arg(64));
    return 0;
}();

} // namespace
