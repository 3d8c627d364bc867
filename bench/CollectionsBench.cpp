// The gpo collection of Sb820Config at 10^3 to 10^6 members.
//
//   isDel    one iteration fills the collection with gpoIs and empties it
//            with gpoDel, member by member; the unit is one operation;
//   iterate  one walk of a filled collection; the unit is one member;
//   memory   live heap bytes after filling minus before, per member;
//   missFloor  the machine's cost of one random access to memory the size
//            of the members at that count (a chase through a random cycle
//            of 152-byte slots): what an operation that touches one member
//            at random cannot go below.
//
// The baseline is what a plain design would hold for the same
// configuration: std::unordered_map<std::string, std::shared_ptr<GpoRecord>>,
// GpoRecord being a struct of the GPO's constructor arguments (name,
// direction, a shared_ptr to a window record, offset, polarity), filled
// with try_emplace + make_shared and emptied with find + erase.
#include "AllocationCounter.h"
#include "RatioTable.h"

#include <HwSb820>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
using RecordMap = std::unordered_map<std::string, std::shared_ptr<GpoRecord>>;

std::vector<std::string> namesOf(std::size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) names.push_back("gpo" + std::to_string(i));
    return names;
}
unsigned int offsetOf(std::size_t i) { return static_cast<unsigned int>(i % 251); }
Polarity polarityOf(std::size_t i) { return (i & 1) ? activeHi : activeLo; }

// A configuration with its window, and the members' names.
struct KivRig {
    explicit KivRig(std::size_t n) : config(sb820ConfigFactory("sb820")) {
        ham = config->hamIs("sb820", 0, 4096, "", "sb820", "", Inventory::PciAddress(0, 0x14, 0, 0),
                            Inventory::PciId(0x1002, 0x4385), false);
        for (std::string const& s : namesOf(n)) names.emplace_back(s);
    }
    void fill(Sb820Config* c) const {
        for (std::size_t i = 0; i < names.size(); ++i) c->gpoIs(names[i], output, ham, offsetOf(i), polarityOf(i));
    }
    Kiv::Ptr<Sb820Config> config;
    Kiv::Ptr<Fru::Ham> ham;
    std::vector<Kiv::Name> names;
};

struct MapRig {
    explicit MapRig(std::size_t n) : window(std::make_shared<WindowRecord>(WindowRecord{"sb820"})), names(namesOf(n)) {}
    void fill(RecordMap& m) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto [it, inserted] = m.try_emplace(names[i]);
            if (inserted)
                it->second = std::make_shared<GpoRecord>(
                    GpoRecord{names[i], output, window, offsetOf(i), polarityOf(i)});
        }
    }
    std::shared_ptr<WindowRecord> window;
    std::vector<std::string> names;
};

std::uint64_t expectedOffsetSum(std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += offsetOf(i);
    return sum;
}

void kivIsDel(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    KivRig rig(n);
    Sb820Config* volatile slot = rig.config.ptr();
    Sb820Config* c = slot;
    std::uint64_t removed = 0;
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        rig.fill(c);
        for (Kiv::Name const& name : rig.names) removed += c->gpoDel(name) ? 1 : 0;
        ++rounds;
    }
    if (removed != rounds * n || c->gpos() != 0) state.SkipWithError("gpoDel did not remove every member");
    bench::unitsIs(state, 2.0 * double(n));
}

void mapIsDel(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    MapRig rig(n);
    RecordMap map;
    RecordMap* volatile slot = &map;
    RecordMap* m = slot;
    std::uint64_t removed = 0;
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        rig.fill(*m);
        for (std::string const& name : rig.names) {
            auto it = m->find(name);
            if (it == m->end()) continue;
            std::shared_ptr<GpoRecord> gone = std::move(it->second);
            m->erase(it);
            removed += gone ? 1 : 0;
        }
        ++rounds;
    }
    if (removed != rounds * n || !m->empty()) state.SkipWithError("the map did not remove every member");
    bench::unitsIs(state, 2.0 * double(n));
}

void kivIterate(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    KivRig rig(n);
    rig.fill(rig.config.ptr());
    Sb820Config const* volatile slot = rig.config.ptr();
    Sb820Config const* c = slot;
    std::uint64_t total = 0;
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        for (auto i = c->gpoIterConst(); i.ptr(); ++i) total += i->offset();
        ++rounds;
    }
    if (total != rounds * expectedOffsetSum(n)) state.SkipWithError("the walk missed members");
    bench::unitsIs(state, double(n));
}

void mapIterate(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    MapRig rig(n);
    RecordMap map;
    rig.fill(map);
    RecordMap const* volatile slot = &map;
    RecordMap const* m = slot;
    std::uint64_t total = 0;
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        for (auto const& [name, record] : *m) total += record->offset;
        ++rounds;
    }
    if (total != rounds * expectedOffsetSum(n)) state.SkipWithError("the walk missed members");
    bench::unitsIs(state, double(n));
}

void kivMemory(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    double perMember = 0;
    for (auto _ : state) {
        KivRig rig(n);
        std::int64_t const before = bench::AllocationCounter::liveBytes();
        rig.fill(rig.config.ptr());
        std::int64_t const after = bench::AllocationCounter::liveBytes();
        if (rig.config->gpos() != n) state.SkipWithError("the collection is not full");
        perMember = double(after - before) / double(n);
    }
    state.counters[bench::bytesPerMemberCounter] = perMember;
}

void mapMemory(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    double perMember = 0;
    for (auto _ : state) {
        MapRig rig(n);
        RecordMap map;
        std::int64_t const before = bench::AllocationCounter::liveBytes();
        rig.fill(map);
        std::int64_t const after = bench::AllocationCounter::liveBytes();
        if (map.size() != n) state.SkipWithError("the map is not full");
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

int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("gpo/isDel/map", mapIsDel))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/isDel/kiv", kivIsDel))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/iterate/map", mapIterate))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/iterate/kiv", kivIterate))->Apply(sizes);
    bench::measured(benchmark::RegisterBenchmark("gpo/missFloor", missFloor))->Apply(sizes);
    // Deterministic: one filling says it all.
    bench::measured(benchmark::RegisterBenchmark("gpo/memory/map", mapMemory))->Apply(sizes)->Iterations(1)->Repetitions(1);
    bench::measured(benchmark::RegisterBenchmark("gpo/memory/kiv", kivMemory))->Apply(sizes)->Iterations(1)->Repetitions(1);
    return 0;
}();

} // namespace
