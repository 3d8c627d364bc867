// Sb820Tools::toolMain: what every command-line tool of the library does
// around its own work, written once: the command line parsed by CLI11 with
// --help and --version answered, and the end of the run turned into one
// exit status and at most one line on standard error.
//
// Guarantees:
//   - exit status 0 done, 1 failed, 2 bad usage; a run whose output did
//     not reach standard output (a full disk, >/dev/full) failed;
//   - every error is one line, "PROGRAM: reason", newlines in the reason
//     turned into blanks; a usage error ends in " (see --help)";
//   - standard output is flushed before an error is written, so the two
//     come out in order on a terminal.
//
// WARNING: for a program's main thread.
//
//   int main(int argc, char** argv) {
//       CLI::App app("Does one thing.", "sb820-thing");
//       return Sb820Tools::toolMain("sb820-thing", [&] {
//           if (auto answered = Sb820Tools::parsed(app, argc, argv)) return *answered;
//           return work();
//       });
//   }
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace Sb820Tools {

// A command line the tool cannot run: status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the command line. A request for help or the version is answered
// on standard output and its status returned; a line CLI11 refuses raises
// UsageError with CLI11's reason; nullopt: go on.
std::optional<int> parsed(CLI::App& app, int argc, char** argv);

// The --version flag every tool has: "PROGRAM (libHwSb820) VERSION".
void versionFlagIs(CLI::App& app, char const* program);

// Runs the tool's work and answers its exit status (see above).
int toolMain(char const* program, std::function<int()> const& work);

// The text with each newline turned into a blank: one line of standard error.
std::string oneLine(std::string text);

} // namespace Sb820Tools
