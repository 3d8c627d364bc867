// Peer: Boost.Signals2 (Signals2Notifier).
#include "CountingObservers.h"
#include "NotificationBench.h"
#include "Signals2Notifier.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void peer(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<bench::CountingSlot>> observers;
    bench::Signals2Notifier notifier;
    for (std::size_t i = 0; i < n; ++i) {
        observers.push_back(std::make_unique<bench::CountingSlot>());
        notifier.connect(*observers.back());
    }
    bench::deliveries(state, notifier, observers);
}

int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("notify/signals2", peer))->Apply(bench::observerCounts);
    return 0;
}();

} // namespace
