// The type registry: the registration of the library's twelve types, and
// lookups in it.
//
//   registry/register   one whole registration of the twelve types (every
//                       attribute copied or defined and reported) into a
//                       registry of its own, on descriptors of its own, and
//                       their release; target well under 1 ms.
//   registry/attrByName Sb820Config's descriptor's attribute("configReady");
//   registry/attrById   the same descriptor's attribute(264);
//   registry/typeByName KivType::named("Hardware::Sb820::Sb820TempSensor").
// Each lookup is compared with a std::unordered_map<std::string, int> find
// of the same key (the text of the id for the lookup by id) in a map that
// holds as many keys as the registry side does; target within 2x. Both
// sides do the same work on every iteration: the key goes through
// DoNotOptimize (so that no part of the lookup is hoisted out of the loop
// as an invariant) and the lookup is one call the loop cannot see into
// (the registry's in the library, the map's in a non-inlined function).
#include "RatioTable.h"

#include <HwSb820>
#include <reflection/internal/TypeDefs.h>

#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivType.h>

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace {

using Hardware::Sb820::Sb820Config;

void registration(benchmark::State& state) {
    for (auto _ : state) {
        Kiv::Ptr<Kiv::IntrospectionReactor> registry(new Kiv::IntrospectionReactor);
        auto made = Hardware::Sb820::internal::registerTypesInto(*registry);
        benchmark::DoNotOptimize(made.data());
    }
}

// A map of the keys the registry side holds: the configuration's attribute
// names (or ids as text), or the process's type names.
std::unordered_map<std::string, int> attributeNames(bool byId) {
    std::unordered_map<std::string, int> map;
    int i = 0;
    for (auto const& a : Sb820Config::_fwkType()->attributes())
        map.emplace(byId ? std::to_string(a->id()) : a->name().str(), i++);
    return map;
}

void attrByName(benchmark::State& state) {
    Kiv::KivType const* type = Sb820Config::_fwkType();
    Kiv::String8 key("configReady");
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(type->attribute(key));
    }
}
void attrById(benchmark::State& state) {
    Kiv::KivType const* type = Sb820Config::_fwkType();
    Kiv::AttributeId key = Sb820Config::AttrId::configReady;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(type->attribute(key));
    }
}
void typeByName(benchmark::State& state) {
    Kiv::String8 key("Hardware::Sb820::Sb820TempSensor");
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(Kiv::KivType::named(key));
    }
}

// The map's side of a lookup, as one call, like the registry's.
[[gnu::noinline]] int const* mapLookup(std::unordered_map<std::string, int> const& map, std::string const& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

void mapFind(benchmark::State& state, std::unordered_map<std::string, int> const& map, std::string key) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(mapLookup(map, key));
    }
}

int registered = [] {
    static auto const byName = attributeNames(false);
    static auto const byId = attributeNames(true);
    static auto const typeNames = [] {
        std::unordered_map<std::string, int> map;
        int i = 0;
        for (auto const& t : Kiv::IntrospectionReactor::global()->registeredTypes()) map.emplace(t.qualifiedName.str(), i++);
        // The process's index holds the platform's types and builtins as well.
        for (int extra = 0; extra < 40; ++extra) map.emplace("Platform::Type" + std::to_string(extra), i++);
        return map;
    }();
    bench::measured(benchmark::RegisterBenchmark("registry/register", registration));
    bench::measured(benchmark::RegisterBenchmark("registry/attrByName", attrByName));
    bench::measured(benchmark::RegisterBenchmark("registry/attrByName/map", [](benchmark::State& s) {
        mapFind(s, byName, "configReady");
    }));
    bench::measured(benchmark::RegisterBenchmark("registry/attrById", attrById));
    bench::measured(benchmark::RegisterBenchmark("registry/attrById/map", [](benchmark::State& s) {
        mapFind(s, byId, "264");
    }));
    bench::measured(benchmark::RegisterBenchmark("registry/typeByName", typeByName));
    bench::measured(benchmark::RegisterBenchmark("registry/typeByName/map", [](benchmark::State& s) {
        mapFind(s, typeNames, "Hardware::Sb820::Sb820TempSensor");
    }));
    return 0;
}();

} // namespace
