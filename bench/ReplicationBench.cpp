// Replication figures.
//
//   replicate/kiv/10000       one iteration replicates a configuration of
//                             10^4 GPOs over the in-process pair: the
//                             source's records written (encode), read and
//                             applied by the replica's demultiplexer and
//                             adapter (decode, apply); the unit is one
//                             member, and the allocations a member costs
//                             are counted beside it
//   replicate/protobuf/10000  the same done with protobuf: a generated
//                             message built from each member, serialized,
//                             parsed into a message, and the same GPO built
//                             from it with gpoIs; built only when protobuf
//                             is found
//   replicate/{kiv,protobuf}/teardown/10000
//                             dropping that replica, per member: for ours
//                             the replica's link (its adapters) and the
//                             replica, for protobuf's the replica
//   replicate/latency/kiv     one configReady change from the source to the
//                             replica over a Unix-domain socket, both ends
//                             on this thread's activity, which runs until
//                             the replica has it
//   replicate/latency/socket  the same bytes written and read back on a
//                             plain Unix-domain socket pair
#include "RatioTable.h"

#include "replication/ReplicaLink.h"
#include "replication/SourceLink.h"

#include <HwSb820>

#include <Fru/PciHam.h>
#include <Kiv/Activity.h>
#include <Kiv/SocketConnection.h>

#include <benchmark/benchmark.h>

#include "tests/support/AllocationCounter.h"

#ifdef HWSB820_BENCH_PROTOBUF
#include "AttrLogRecords.pb.h"
#endif

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Sb820 = Hardware::Sb820;

constexpr int members = 10000;

Kiv::Ptr<Fru::PciHam> windowOf(Sb820::Sb820Config& config) {
    return config.hamIs("sb820", 0, 4096, "/no/such/resource0", "sb820", "/no/such/dir",
                        Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
}

Kiv::Ptr<Sb820::Sb820Config> sourceOf(int n) {
    Kiv::Ptr<Sb820::Sb820Config> config = Sb820::sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    for (int i = 0; i < n; ++i)
        config->gpoIs("gpo" + std::to_string(i), i % 2 ? Sb820::output : Sb820::input, w,
                      static_cast<unsigned>(i % 200), i % 3 ? Sb820::activeHi : Sb820::activeLo);
    return config;
}

// One replica of `source` built over an in-process pair: the source's
// link serves the whole tree, the bytes move, the replica's link applies
// them. Both links live as long as this.
struct PairReplica {
    std::unique_ptr<Sb820::ReplicaLink> to;
    std::unique_ptr<Sb820::SourceLink> from;

    explicit PairReplica(Kiv::Ptr<Sb820::Sb820Config> const& source) {
        auto [a, b] = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out())->sideIs(1);
        a->out()->capacityIs(std::size_t(1) << 30);   // the whole tree at once
        to = std::make_unique<Sb820::ReplicaLink>(b);
        from = std::make_unique<Sb820::SourceLink>(a, source);
        Kiv::ByteConnection::deliver(a, b);
    }
    bool complete() const {
        return to->isSynced() && to->config() && to->config()->gpos() == static_cast<std::uint32_t>(members);
    }
    // The replica's end goes: its link, which holds the replica and the
    // adapters of every entity it made.
    [[gnu::noinline]] void replicaDropped() { to.reset(); }
};

// Building the replica, per member; the allocations a member costs beside it.
void kivReplicate(benchmark::State& state) {
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(members);
    std::uint64_t allocations = 0, iterations = 0;
    for (auto _ : state) {
        TestSupport::AllocationCounter counted;
        auto r = std::make_unique<PairReplica>(source);
        allocations += counted.count();
        ++iterations;
        state.PauseTiming();
        if (!r->complete()) state.SkipWithError("the replica is incomplete");
        r.reset();
        state.ResumeTiming();
    }
    bench::unitsIs(state, members);
    state.counters[bench::allocationsCounter] = static_cast<double>(allocations) / double(iterations) / members;
}

// Tearing the replica down, per member: its link and the replica dropped.
void kivTeardown(benchmark::State& state) {
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(members);
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<PairReplica>(source);
        if (!r->complete()) state.SkipWithError("the replica is incomplete");
        state.ResumeTiming();
        r->replicaDropped();
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    bench::unitsIs(state, members);
}

#ifdef HWSB820_BENCH_PROTOBUF
// The same replication done with protobuf, honestly: the source builds one
// GpoChild message per member from the entity, serializes each with a
// length in front into one buffer; the replica parses each into a message
// and builds the same GPO from it with gpoIs, under a window of its own.
std::string protobufWire(Sb820::Sb820Config const& source) {
    std::string wire;
    hwsb820bench::GpoChild m;
    std::uint64_t id = 5;
    for (auto i = source.gpoIterConst(); i.ptr(); ++i) {
        m.set_parent_id(3);
        m.set_attr_id(259);
        m.set_name(i->name().str());
        m.set_direction(i->direction());
        m.set_ham(3);
        m.set_offset(i->offset());
        m.set_polarity(i->polarity());
        m.set_child_id(id);
        id += 4;
        std::uint32_t const n = static_cast<std::uint32_t>(m.ByteSizeLong());
        std::size_t const at = wire.size();
        wire.resize(at + 4 + n);
        std::uint32_t const len = __builtin_bswap32(n);
        std::memcpy(wire.data() + at, &len, 4);
        m.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(wire.data() + at + 4));
    }
    return wire;
}

Kiv::Ptr<Sb820::Sb820Config> protobufReplica(std::string const& wire) {
    Kiv::Ptr<Sb820::Sb820Config> replica = Sb820::sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*replica);
    hwsb820bench::GpoChild m;
    std::size_t at = 0;
    while (wire.size() - at >= 4) {
        std::uint32_t n;
        std::memcpy(&n, wire.data() + at, 4);
        n = __builtin_bswap32(n);
        if (wire.size() - at - 4 < n || !m.ParseFromArray(wire.data() + at + 4, static_cast<int>(n))) break;
        at += 4 + n;
        replica->gpoIs(Kiv::Name(m.name()), Sb820::DirectionInstance(static_cast<std::uint32_t>(m.direction())), w,
                       m.offset(), Sb820::PolarityInstance(static_cast<std::uint32_t>(m.polarity())));
        benchmark::DoNotOptimize(m.child_id());
    }
    return replica;
}

void protobufReplicate(benchmark::State& state) {
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(members);
    std::uint64_t allocations = 0, iterations = 0;
    for (auto _ : state) {
        TestSupport::AllocationCounter counted;
        Kiv::Ptr<Sb820::Sb820Config> replica = protobufReplica(protobufWire(*source));
        allocations += counted.count();
        ++iterations;
        if (replica->gpos() != static_cast<std::uint32_t>(members)) state.SkipWithError("the replica is incomplete");
        state.PauseTiming();
        replica = nullptr;
        state.ResumeTiming();
    }
    bench::unitsIs(state, members);
    state.counters[bench::allocationsCounter] = static_cast<double>(allocations) / double(iterations) / members;
}

void protobufTeardown(benchmark::State& state) {
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(members);
    std::string const wire = protobufWire(*source);
    for (auto _ : state) {
        state.PauseTiming();
        Kiv::Ptr<Sb820::Sb820Config> replica = protobufReplica(wire);
        if (replica->gpos() != static_cast<std::uint32_t>(members)) state.SkipWithError("the replica is incomplete");
        state.ResumeTiming();
        replica = nullptr;
    }
    bench::unitsIs(state, members);
}
#endif

// A source and a replica over a Unix-domain socket on one activity.
struct SocketReplication {
    std::string dir;
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Kiv::SocketListener> listener;
    std::unique_ptr<Sb820::SourceLink> from;
    std::unique_ptr<Sb820::ReplicaLink> to;
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(4), replica;

    SocketReplication() {
        dir = (std::filesystem::temp_directory_path() / "sb820-bench.XXXXXX").string();
        if (!::mkdtemp(dir.data())) throw std::runtime_error("no scratch folder");
        std::string const path = dir + "/s";
        listener = Kiv::SocketListener::unixListenerIs(activity, path, Kiv::NboAttrLog::factory(),
                                                       [this](Kiv::Ptr<Kiv::SocketConnection> const& c) {
                                                           from = std::make_unique<Sb820::SourceLink>(c, source);
                                                       });
        to = std::make_unique<Sb820::ReplicaLink>(
            Kiv::SocketConnection::unixConnectionIs(activity, path, Kiv::NboAttrLog::factory()));
        for (int i = 0; i < 100000 && !to->isSynced(); ++i) activity->poll();
        replica = to->config();
    }
    ~SocketReplication() {
        from.reset();
        to.reset();
        listener->close();
        activity->poll();
        std::filesystem::remove_all(dir);
    }
};

void kivLatency(benchmark::State& state) {
    SocketReplication r;
    if (!r.replica) {
        state.SkipWithError("the replica did not connect");
        return;
    }
    bool ready = r.source->configReady();
    for (auto _ : state) {
        ready = !ready;
        r.source->configReadyIs(ready);
        // The loop runs as a program's does, until the replica has it.
        if (!r.activity->runUntil([&r, ready] { return r.replica->configReady() == ready; }, std::chrono::seconds(20))) {
            state.SkipWithError("the replica did not get the change");
            break;
        }
    }
    bench::unitsIs(state, 1);
}

void socketLatency(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    // A bool record: header, length, the two tokens and one byte.
    std::uint8_t record[Kiv::Connection::recordOverhead + 1] = {};
    std::uint8_t back[sizeof record];
    for (auto _ : state) {
        if (::write(fds[0], record, sizeof record) != static_cast<ssize_t>(sizeof record)) break;
        std::size_t got = 0;
        while (got < sizeof back) {
            ssize_t n = ::read(fds[1], back + got, sizeof back - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(back);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    bench::unitsIs(state, 1);
}

int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("replicate/kiv/10000", kivReplicate))->Repetitions(3);
    bench::measured(benchmark::RegisterBenchmark("replicate/kiv/teardown/10000", kivTeardown))->Repetitions(3);
#ifdef HWSB820_BENCH_PROTOBUF
    bench::measured(benchmark::RegisterBenchmark("replicate/protobuf/10000", protobufReplicate))->Repetitions(3);
    bench::measured(benchmark::RegisterBenchmark("replicate/protobuf/teardown/10000", protobufTeardown))
        ->Repetitions(3);
#endif
    bench::measured(benchmark::RegisterBenchmark("replicate/latency/kiv", kivLatency));
    bench::measured(benchmark::RegisterBenchmark("replicate/latency/socket", socketLatency));
    return 0;
}();

} // namespace
