// Replication figures.
//
//   replicate/kiv/10000       one iteration replicates a configuration of
//                             10^4 GPOs over the in-process pair: the
//                             source's records written (encode), read and
//                             applied by the replica's demultiplexer and
//                             adapter (decode, apply); the unit is one member
//   replicate/protobuf/10000  the same records in protobuf's wire format
//                             (CodedOutputStream), parsed with
//                             CodedInputStream and the same GPOs built by
//                             hand with gpoIs; built only when protobuf is
//                             found
//   replicate/latency/kiv     one configReady change from the source to the
//                             replica over a Unix-domain socket, both ends
//                             on this thread's activity
//   replicate/latency/socket  the same bytes written and read back on a
//                             plain Unix-domain socket pair
#include "RatioTable.h"

#include "examples/ConfigLink.h"

#include <HwSb820>

#include <Fru/PciHam.h>
#include <Kiv/Activity.h>
#include <Kiv/SocketConnection.h>

#include <benchmark/benchmark.h>

#ifdef HWSB820_BENCH_PROTOBUF
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#endif

#include <sys/socket.h>
#include <unistd.h>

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

void kivReplicate(benchmark::State& state) {
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(members);
    for (auto _ : state) {
        auto [a, b] = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out())->sideIs(1);
        a->out()->capacityIs(std::size_t(1) << 30);   // the whole tree at once
        Kiv::Ptr<Sb820::Sb820Config> replica;
        {
            ConfigLink to(b);
            to.receive([](Kiv::Name const&) { return nullptr; },
                       [&](Kiv::Ptr<Sb820::Sb820Config> const& c) { replica = c; });
            ConfigLink from(a);
            from.serve(source);
            Kiv::ByteConnection::deliver(a, b);
            if (!replica || replica->gpos() != static_cast<std::uint32_t>(members))
                state.SkipWithError("the replica is incomplete");
            state.PauseTiming();
        }
        replica = nullptr;
        state.ResumeTiming();
    }
    bench::unitsIs(state, members);
}

#ifdef HWSB820_BENCH_PROTOBUF
// The fields of a child-creation record of a GPO, protobuf-encoded:
// 1 name (bytes), 2 direction, 3 ham id, 4 offset, 5 polarity, 6 child id.
void protobufReplicate(benchmark::State& state) {
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(members);
    using google::protobuf::io::CodedInputStream;
    using google::protobuf::io::CodedOutputStream;
    for (auto _ : state) {
        std::string wire;
        {
            google::protobuf::io::StringOutputStream stream(&wire);
            CodedOutputStream out(&stream);
            std::uint64_t id = 5;
            for (auto i = source->gpoIterConst(); i.ptr(); ++i) {
                std::string const& name = i->name().str();
                std::uint32_t const size = static_cast<std::uint32_t>(
                    1 + CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(name.size())) + name.size() + 1 +
                    1 + 1 + 1 + 1 + CodedOutputStream::VarintSize32(i->offset()) + 1 + 1 + 1 +
                    CodedOutputStream::VarintSize64(id));
                out.WriteVarint32(size);
                out.WriteTag(10);
                out.WriteVarint32(static_cast<std::uint32_t>(name.size()));
                out.WriteRaw(name.data(), static_cast<int>(name.size()));
                out.WriteTag(16);
                out.WriteVarint32(static_cast<std::uint32_t>(i->direction()));
                out.WriteTag(24);
                out.WriteVarint32(3);
                out.WriteTag(32);
                out.WriteVarint32(i->offset());
                out.WriteTag(40);
                out.WriteVarint32(static_cast<std::uint32_t>(i->polarity()));
                out.WriteTag(48);
                out.WriteVarint64(id);
                id += 4;
            }
        }
        Kiv::Ptr<Sb820::Sb820Config> replica = Sb820::sb820ConfigFactory("chip");
        Kiv::Ptr<Fru::PciHam> w = windowOf(*replica);
        CodedInputStream in(reinterpret_cast<std::uint8_t const*>(wire.data()), static_cast<int>(wire.size()));
        std::uint32_t size = 0;
        while (in.ReadVarint32(&size)) {
            auto limit = in.PushLimit(static_cast<int>(size));
            std::string name;
            std::uint32_t direction = 0, offset = 0, polarity = 0, ham = 0;
            std::uint64_t child = 0;
            while (std::uint32_t tag = in.ReadTag()) {
                std::uint32_t length = 0;
                switch (tag >> 3) {
                case 1: in.ReadVarint32(&length); in.ReadString(&name, static_cast<int>(length)); break;
                case 2: in.ReadVarint32(&direction); break;
                case 3: in.ReadVarint32(&ham); break;
                case 4: in.ReadVarint32(&offset); break;
                case 5: in.ReadVarint32(&polarity); break;
                case 6: in.ReadVarint64(&child); break;
                default: in.Skip(0); break;
                }
            }
            in.PopLimit(limit);
            replica->gpoIs(Kiv::Name(name), Sb820::DirectionInstance(direction), w, offset,
                           Sb820::PolarityInstance(polarity));
            benchmark::DoNotOptimize(child);
        }
        if (replica->gpos() != static_cast<std::uint32_t>(members)) state.SkipWithError("the replica is incomplete");
        state.PauseTiming();
        replica = nullptr;
        state.ResumeTiming();
    }
    bench::unitsIs(state, members);
}
#endif

// A source and a replica over a Unix-domain socket on one activity.
struct SocketReplication {
    std::string dir;
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Kiv::SocketListener> listener;
    std::unique_ptr<ConfigLink> from, to;
    Kiv::Ptr<Sb820::Sb820Config> source = sourceOf(4), replica;

    SocketReplication() {
        dir = (std::filesystem::temp_directory_path() / "sb820-bench.XXXXXX").string();
        if (!::mkdtemp(dir.data())) throw std::runtime_error("no scratch folder");
        std::string const path = dir + "/s";
        listener = Kiv::SocketListener::unixListenerIs(activity, path, Kiv::NboAttrLog::factory(),
                                                       [this](Kiv::Ptr<Kiv::SocketConnection> const& c) {
                                                           from = std::make_unique<ConfigLink>(c);
                                                           from->serve(source);
                                                       });
        to = std::make_unique<ConfigLink>(
            Kiv::SocketConnection::unixConnectionIs(activity, path, Kiv::NboAttrLog::factory()));
        to->receive([](Kiv::Name const&) { return nullptr; },
                    [this](Kiv::Ptr<Sb820::Sb820Config> const& c) { replica = c; });
        for (int i = 0; i < 100000 && !(replica && replica->gpos() == 4); ++i) activity->poll();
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
        while (r.replica->configReady() != ready) r.activity->poll();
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
#ifdef HWSB820_BENCH_PROTOBUF
    bench::measured(benchmark::RegisterBenchmark("replicate/protobuf/10000", protobufReplicate))->Repetitions(3);
#endif
    bench::measured(benchmark::RegisterBenchmark("replicate/latency/kiv", kivLatency));
    bench::measured(benchmark::RegisterBenchmark("replicate/latency/socket", socketLatency));
    return 0;
}();

} // namespace
