// The ratio table printed after every run of hwsb820-bench.
//
// Each benchmark states how many units one of its iterations covers (set
// pins, callbacks, collection operations, members walked): the table
// divides the CPU time of an iteration by that number (the wall time for
// the start-up figure, whose work is another process's), and compares the
// result with the figure of its baseline from the same run.
//
// With repetitions (the default), each figure is taken twice: the median
// repetition, which the targets are judged on, and the fastest one; the
// table prints the ratio of the medians and the ratio of the minima side
// by side, so a ratio whose two readings differ shows a noisy figure. The
// reporter shows the min and median lines of each benchmark and keeps the
// figures for the table.
#pragma once

#include <benchmark/benchmark.h>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace bench {

// What one iteration of the benchmark covers; the table's time figures are
// per unit.
void unitsIs(benchmark::State& state, double units);

// Registers b for the table: adds the "min" statistic over repetitions.
benchmark::internal::Benchmark* measured(benchmark::internal::Benchmark* b);

// Figures reported as counters rather than times.
inline constexpr char allocationsCounter[] = "allocs";
inline constexpr char bytesPerMemberCounter[] = "bytes_per_member";

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override;
    // The ratios of the figures the run measured; rows whose benchmarks
    // were not run (filtered out, or a peer not built) are left out.
    void printTable(std::ostream& os) const;

private:
    struct Result {
        double cpuNs[2] = {0, 0};    // median, fastest repetition
        double realNs[2] = {0, 0};
        std::map<std::string, double> counters;
        bool failed = false;
    };
    Result const* result(std::string const& name) const;

    std::map<std::string, Result> results_;
};

} // namespace bench
