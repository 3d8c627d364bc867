// Notification: Sb820Config::opModeIs delivering onOpMode() to N registered
// observers, against the floor notifier (a vector walked with virtual
// calls, FloorNotifier.h). The peers Boost.Signals2 and libsigc++ are in
// their own files. For comparison, "notify/floorIntoProgram" is the floor
// calling observers that live in this program rather than in a shared
// library.
#include "CountingObservers.h"
#include "FloorNotifier.h"
#include "NotificationBench.h"

#include <HwSb820>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Hardware::Sb820;

class ProgramFloorObserver : public bench::FloorObserver {
public:
    void onOpMode() override { ++calls; }
    std::uint64_t calls = 0;
};

void kiv(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    std::vector<Kiv::Ptr<bench::CountingConfigObserver>> observers;
    for (std::size_t i = 0; i < n; ++i) {
        Kiv::Ptr<bench::CountingConfigObserver> o(new bench::CountingConfigObserver);
        o->isRegisteredNotifieeIs(true);
        o->notifierIs(config);
        observers.push_back(o);
    }
    bench::deliveries(state, *config, observers);
}

template <class Observer>
void floor(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Observer>> observers;
    bench::FloorNotifier notifier;
    for (std::size_t i = 0; i < n; ++i) {
        observers.push_back(std::make_unique<Observer>());
        notifier.observers.push_back(observers.back().get());
    }
    bench::deliveries(state, notifier, observers);
}

int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("notify/floor", floor<bench::CountingFloorObserver>))
        ->Apply(bench::observerCounts);
    bench::measured(benchmark::RegisterBenchmark("notify/floorIntoProgram", floor<ProgramFloorObserver>))
        ->Apply(bench::observerCounts);
    bench::measured(benchmark::RegisterBenchmark("notify/kiv", kiv))->Apply(bench::observerCounts);
    return 0;
}();

} // namespace
