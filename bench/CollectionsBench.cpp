// The gpo collection of Sb820Config at 10^3 to 10^6 members, measured
// warm: every benchmark runs one untimed round before its timed ones, so
// the growth of the bucket array and the first touch of the heap are out
// of the figures, at every size alike.
//
//   isDel    one iteration fills the collection with gpoIs and empties it
//            with gpoDel, member by member; the unit is one operation;
//   find     one iteration looks up every member by name, in a random
//            order; the unit is one lookup;
//   iterate  one walk of a filled collection; the unit is one member;
//   memory   live heap bytes after filling minus before, per member (the
//            first filling, not warm: what a collection of that size holds);
//   missFloor  the machine's cost of one random access to memory the size
//            of the members at that count (a chase through a random cycle
//            of 152-byte slots): what an operation that touches one member
//            at random cannot go below.
//
// The peers hold what a plain design would hold for the same configuration:
// a map from std::string to std::shared_ptr<GpoRecord>, GpoRecord being a
// struct of the GPO's constructor arguments (name, direction, a shared_ptr
// to a window record, offset, polarity), filled with try_emplace +
// make_shared and emptied with find + erase. The maps are
// std::unordered_map (as it grows, and reserved for the size first),
// absl::node_hash_map (members held by pointer, as the library's) and
// absl::flat_hash_map (members in the bucket array), the Abseil ones when
// Debian's libabsl-dev is installed. A map lives across the iterations as
// the configuration does.
#include "RatioTable.h"

#include "support/AllocationCounter.h"

#include <HwSb820>

#include <benchmark/benchmark.h>

#if HWSB820_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace Hardware::Sb820;

struct WindowRecord {
    std::string name;
};
struct GpoRecord {
    std::string name;
    Direction direction;
    std::shared_ptr<WindowRecord> window;
    unsigned int offset;
    Polarity polarity;
};
using UnorderedMap = std::unordered_map<std::string, std::shared_ptr<GpoRecord>>;
#if HWSB820_BENCH_ABSL
using NodeMap = absl::node_hash_map<std::string, std::shared_ptr<GpoRecord>>;
using FlatMap = absl::flat_hash_map<std::string, std::shared_ptr<GpoRecord>>;
#endif

std::vector<std::string> namesOf(std::size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) names.push_back("gpo" + std::to_string(i));
    return names;
}
unsigned int offsetOf(std::size_t i) { return static_cast<unsigned int>(i % 251); }
Polarity polarityOf(std::size_t i) { return (i & 1) ? activeHi : activeLo; }

// A fixed random permutation of 0..n-1 (the same at every run).
std::vector<std::size_t> shuffled(std::size_t n) {
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    for (std::size_t i = n - 1; i > 0; --i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        std::swap(order[i], order[(seed >> 33) % (i + 1)]);
    }
    return order;
}

std::uint64_t expectedOffsetSum(std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += offsetOf(i);
    return sum;
}

// A configuration with its window, and the members' names (in order, and
// in the random order of the lookups).
struct KivRig {
    explicit KivRig(std::size_t n) : config(sb820ConfigFactory("sb820")) {
        ham = config->hamIs("sb820", 0, 4096, "", "sb820", "", Inventory::PciAddress(0, 0x14, 0, 0),
                            Inventory::PciId(0x1002, 0x4385), false);
        for (std::string const& s : namesOf(n)) names.emplace_back(s);
        for (std::size_t i : shuffled(n)) randomNames.push_back(names[i]);
    }
    void fill(Sb820Config* c) const {
        for (std::size_t i = 0; i < names.size(); ++i) c->gpoIs(names[i], output, ham, offsetOf(i), polarityOf(i));
    }
    std::uint64_t empty(Sb820Config* c) const {
        std::uint64_t removed = 0;
        for (Kiv::Name const& name : names) removed += c->gpoDel(name) ? 1 : 0;
        return removed;
    }
    std::uint64_t lookUp(Sb820Config const* c) const {
        std::uint64_t sum = 0;
        for (Kiv::Name const& name : randomNames) sum += c->gpo(name)->offset();
        return sum;
    }
    std::uint64_t walk(Sb820Config const* c) const {
        std::uint64_t sum = 0;
        for (auto i = c->gpoIterConst(); i.ptr(); ++i) sum += i->offset();
        return sum;
    }
    Kiv::Ptr<Sb820Config> config;
    Kiv::Ptr<Fru::Ham> ham;
    std::vector<Kiv::Name> names;
    std::vector<Kiv::Name> randomNames;
};

template <class Map>
struct MapRig {
    explicit MapRig(std::size_t n, bool reserved)
        : window(std::make_shared<WindowRecord>(WindowRecord{"sb820"})), names(namesOf(n)) {
        for (std::size_t i : shuffled(n)) randomNames.push_back(names[i]);
        if (reserved) map.reserve(n);
    }
    void fill(Map& m) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto [it, inserted] = m.try_emplace(names[i]);
            if (inserted)
                it->second = std::make_shared<GpoRecord>(GpoRecord{names[i], output, window, offsetOf(i), polarityOf(i)});
        }
    }
    std::uint64_t empty(Map& m) const {
        std::uint64_t removed = 0;
        for (std::string const& name : names) {
            auto it = m.find(name);
            if (it == m.end()) continue;
            std::shared_ptr<GpoRecord> gone = std::move(it->second);
            m.erase(it);
            removed += gone ? 1 : 0;
        }
        return removed;
    }
    std::uint64_t lookUp(Map const& m) const {
        std::uint64_t sum = 0;
        for (std::string const& name : randomNames) sum += m.find(name)->second->offset;
        return sum;
    }
    std::uint64_t walk(Map const& m) const {
        std::uint64_t sum = 0;
        for (auto const& [name, record] : m) sum += record->offset;
        return sum;
    }
    std::shared_ptr<WindowRecord> window;
    std::vector<std::string> names;
    std::vector<std::string> randomNames;
    Map map;
};

void kivIsDel(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    KivRig rig(n);
    Sb820Config* volatile slot = rig.config.ptr();
    Sb820Config* c = slot;
    rig.fill(c);
    std::uint64_t removed = rig.empty(c);   // the untimed round
    std::uint64_t rounds = 1;
    for (auto _ : state) {
        rig.fill(c);
        removed += rig.empty(c);
        ++rounds;
    }
    if (removed != rounds * n || c->gpos() != 0) state.SkipWithError("gpoDel did not remove every member");
    bench::unitsIs(state, 2.0 * double(n));
}

template <class Map, bool reserved>
void mapIsDel(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    MapRig<Map> rig(n, reserved);
    Map* volatile slot = &rig.map;
    Map* m = slot;
    rig.fill(*m);
    std::uint64_t removed = rig.empty(*m);   // the untimed round
    std::uint64_t rounds = 1;
    for (auto _ : state) {
        rig.fill(*m);
        removed += rig.empty(*m);
        ++rounds;
    }
    if (removed != rounds * n || !m->empty()) state.SkipWithError("the map did not remove every member");
    bench::unitsIs(state, 2.0 * double(n));
}

// Runs the untimed round and the timed ones of a look-up or a walk over
// every member, checking the offsets they added up.
template <class Round>
void everyMember(benchmark::State& state, std::size_t n, Round round) {
    std::uint64_t total = round();
    std::uint64_t rounds = 1;
    for (auto _ : state) {
        total += round();
        ++rounds;
    }
    if (total != rounds * expectedOffsetSum(n)) state.SkipWithError("the round missed members");
    bench::unitsIs(state, double(n));
}

void kivFind(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    KivRig rig(n);
    rig.fill(rig.config.ptr());
    Sb820Config const* volatile slot = rig.config.ptr();
    Sb820Config const* c = slot;
    everyMember(state, n, [&] { return rig.lookUp(c); });
}

void kivIterate(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    KivRig rig(n);
    rig.fill(rig.config.ptr());
    Sb820Config const* volatile slot = rig.config.ptr();
    Sb820Config const* c = slot;
    everyMember(state, n, [&] { return rig.walk(c); });
}

template <class Map>
void mapFind(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    MapRig<Map> rig(n, false);
    rig.fill(rig.map);
    Map const* volatile slot = &rig.map;
    Map const* m = slot;
    everyMember(state, n, [&] { return rig.lookUp(*m); });
}

template <class Map>
void mapIterate(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    MapRig<Map> rig(n, false);
    rig.fill(rig.map);
    Map const* volatile slot = &rig.map;
    Map const* m = slot;
    everyMember(state, n, [&] { return rig.walk(*m); });
}

void kivMemory(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    double perMember = 0;
    for (auto _ : state) {
        KivRig rig(n);
        std::int64_t const before = TestSupport::AllocationCounter::liveBytes();
        rig.fill(rig.config.ptr());
        std::int64_t const after = TestSupport::AllocationCounter::liveBytes();
        if (rig.config->gpos() != n) state.SkipWithError("the collection is not full");
        perMember = double(after - before) / double(n);
    }
    state.counters[bench::bytesPerMemberCounter] = perMember;
}

template <class Map, bool reserved>
void mapMemory(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    double perMember = 0;
    for (auto _ : state) {
        MapRig<Map> rig(n, false);
        std::int64_t const before = TestSupport::AllocationCounter::liveBytes();
        if (reserved) rig.map.reserve(n);
        rig.fill(rig.map);
        std::int64_t const after = TestSupport::AllocationCounter::liveBytes();
        if (rig.map.size() != n) state.SkipWithError("the map is not full");
        perMember = double(after - before) / double(n);
    }
    state.counters[bench::bytesPerMemberCounter] = perMember;
}

void missFloor(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    struct Slot {
        Slot* next;
        char rest[144];
    };
    std::vector<Slot> slots(n);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    for (std::size_t i = n - 1; i > 0; --i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        std::swap(order[i], order[(seed >> 33) % (i + 1)]);
    }
    for (std::size_t i = 0; i < n; ++i) slots[order[i]].next = &slots[order[(i + 1) % n]];
    Slot* volatile start = &slots[order[0]];
    Slot* p = start;
    for (auto _ : state)
        for (std::size_t i = 0; i < n; ++i) p = p->next;
    if (p != &slots[order[0]]) state.SkipWithError("the chase left the cycle");
    bench::unitsIs(state, double(n));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 100000, 1000000}) b->Arg(n);
}

template <class Map>
void peer(std::string const& name) {
    bench::measured(benchmark::RegisterBenchmark(("gpo/isDel/" + name).c_str(), mapIsDel<Map, false>))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark(("gpo/find/" + name).c_str(), mapFind<Map>))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark(("gpo/iterate/" + name).c_str(), mapIterate<Map>))->Apply(sizes);
    // Deterministic: one filling says it all.
    bench::measured(benchmark::RegisterBenchmark(("gpo/memory/" + name).c_str(), mapMemory<Map, false>))
        ->Apply(sizes)
        ->Iterations(1)
        ->Repetitions(1);
}

int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("gpo/isDel/kiv", kivIsDel))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/find/kiv", kivFind))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/iterate/kiv", kivIterate))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/memory/kiv", kivMemory))->Apply(sizes)->Iterations(1)->Repetitions(1);
    peer<UnorderedMap>("map");
    bench::measured(benchmark::RegisterBenchmark("gpo/isDel/mapReserved", mapIsDel<UnorderedMap, true>))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/memory/mapReserved", mapMemory<UnorderedMap, true>))
        ->Apply(sizes)
        ->Iterations(1)
        ->Repetitions(1);
#if HWSB820_BENCH_ABSL
    peer<NodeMap>("absl_node");
    peer<FlatMap>("absl_flat");
#endif
    bench::measured(benchmark::RegisterBenchmark("gpo/missFloor", missFloor))->Apply(sizes);
    return 0;
}();

} // namespace
