// Shared by the notification benchmarks and their peers.
//
// Every benchmark announces one change per iteration to N observers,
// alternating the mode so that each call really announces, and counts the
// callbacks each observer got: a benchmark whose observers missed a call
// fails. The table's unit is one callback (time per iteration / N); the
// heap allocations made by the deliveries are counted too.
#pragma once

#include "support/AllocationCounter.h"
#include "RatioTable.h"

#include "values/OperationalMode.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

inline void observerCounts(benchmark::internal::Benchmark* b) {
    for (int n : {1, 4, 8, 16, 64}) b->Arg(n);
}

// The mode of iteration i: diagsMode, normalMode, diagsMode, ...
inline Hardware::Sb820::OperationalMode modeOf(std::uint64_t i) {
    return (i & 1) ? Hardware::Sb820::normalMode : Hardware::Sb820::diagsMode;
}

// Runs the benchmark loop over notifier.opModeIs, then checks that each of
// the observers was called once per iteration and reports the counters.
template <class Notifier, class Observers>
void deliveries(benchmark::State& state, Notifier& notifier, Observers const& observers) {
    Notifier* volatile slot = &notifier;
    Notifier* n = slot;
    std::uint64_t i = 0;
    std::uint64_t const allocationsBefore = TestSupport::AllocationCounter::allocations();
    for (auto _ : state) n->opModeIs(modeOf(i++));
    std::uint64_t const allocations = TestSupport::AllocationCounter::allocations() - allocationsBefore;

    for (auto const& o : observers)
        if ((*o).calls != i) state.SkipWithError("an observer missed a notification");
    state.counters[allocationsCounter] = i ? double(allocations) / double(i) : 0.0;
    unitsIs(state, double(observers.size()));
}

} // namespace bench
