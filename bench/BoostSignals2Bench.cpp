// Peer: Boost.Signals2 (Signals2Notifier.h), with its default mutex and
// with dummy_mutex.
#include "CountingObservers.h"
#include "NotificationBench.h"
#include "Signals2Notifier.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

template <class Notifier>
void peer(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    // Declared before the notifier, so it is destroyed after it and the slots outlive their
    // connections. Each slot has its own heap block: when the vector grows, only the pointers
    // move, and references already given to connect stay good.
    std::vector<std::unique_ptr<bench::CountingSlot>> observers;
    Notifier notifier;
    for (std::size_t i = 0; i < n; ++i) {
        observers.push_back(std::make_unique<bench::CountingSlot>());
        notifier.connect(*observers.back());
    }
    bench::deliveries(state, notifier, observers);
}

// Registration happens during static setup, before main runs the benchmarks.
int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("notify/signals2", peer<bench::Signals2Notifier>))
        ->Apply(bench::observerCounts);
    bench::measured(benchmark::RegisterBenchmark("notify/signals2Unlocked", peer<bench::Signals2UnlockedNotifier>))
        ->Apply(bench::observerCounts);
    return 0;
}();

} // namespace
