// Start-up: a program linked to the library, from exec to exit, against
// an empty C++ program. Each iteration spawns the program and reaps it;
// the figure is the wall time of that (manual time: the child's work is
// not this process's CPU time), so the table reads real time here.
#include "RatioTable.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

void run(benchmark::State& state, char const* program) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not run to a clean exit");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("startup/empty", run, HWSB820_EMPTY_PROGRAM))->UseManualTime();
    bench::measured(benchmark::RegisterBenchmark("startup/probe", run, HWSB820_STARTUP_PROBE))->UseManualTime();
    return 0;
}();

} // namespace
