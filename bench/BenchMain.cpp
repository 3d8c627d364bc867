// hwsb820-bench: runs every benchmark, then prints the ratio table.
//
// Google Benchmark's flags work as usual (--benchmark_filter=notify, ...).
// Unless given otherwise, each benchmark runs 15 times for at least 0.15 s,
// the repetitions of all benchmarks interleaved in random order, and the
// table uses the median and the fastest of them: a figure and its baseline
// then share the machine's slow and fast moments, and with that many
// repetitions two runs agree on the medians. Pin the program to one core
// (taskset -c N) on a shared machine.
#include "RatioTable.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool given(int argc, char** argv, char const* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> defaults;
    if (!given(argc, argv, "--benchmark_repetitions")) defaults.push_back("--benchmark_repetitions=15");
    if (!given(argc, argv, "--benchmark_min_time")) defaults.push_back("--benchmark_min_time=0.15");
    if (!given(argc, argv, "--benchmark_enable_random_interleaving"))
        defaults.push_back("--benchmark_enable_random_interleaving=true");

    std::vector<char*> args(argv, argv + argc);
    for (std::string& d : defaults) args.push_back(d.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable(std::cout);
    benchmark::Shutdown();
    return 0;
}
