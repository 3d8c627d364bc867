/*
 * Gives the command line tools one way to parse arguments and to end: `parsed` answers a status
 * when help or the version was asked for and nothing when the work should go on, and `toolMain`
 * turns the work's result or exception into the exit status and a single line of error.
 */
#include "ToolMain.h"

#include <HwSb820>

#include <cstdio>
#include <exception>
#include <iostream>

namespace Sb820Tools {

namespace {

// The status of a run that wrote its output: output that did not reach
// standard output is a failure.
int reported(char const* program, int status) {
    std::cout.flush();
    // Flushing `std::cout` may only move the bytes into stdio's buffer, so a full device can first
    // show in `fflush`.
    if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::cerr << program << ": cannot write the standard output\n";
    return 1;
}

} // namespace

std::optional<int> parsed(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (CLI::CallForHelp const& e) {
        return app.exit(e, std::cout, std::cerr);
    } catch (CLI::CallForAllHelp const& e) {
        return app.exit(e, std::cout, std::cerr);
    } catch (CLI::CallForVersion const& e) {
        return app.exit(e, std::cout, std::cerr);
    } catch (CLI::ParseError const& e) {
        // The help and version exceptions derive from ParseError too, so their handlers must come
        // first.
        throw UsageError(e.what());
    }
    return std::nullopt;
}

void versionFlagIs(CLI::App& app, char const* program) {
    app.set_version_flag("--version", std::string(program) + " (libHwSb820) " + Hardware::Sb820::libraryVersion(),
                         "Print the library's version and exit");
}

int toolMain(char const* program, std::function<int()> const& work) {
    try {
        return reported(program, work());
    } catch (UsageError const& e) {
        std::cout.flush();
        std::cerr << program << ": " << oneLine(e.what()) << " (see --help)\n";
        return 2;
    } catch (std::exception const& e) {
        std::cout.flush();
        std::cerr << program << ": " << oneLine(e.what()) << '\n';
        return 1;
    }
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

} // namespace Sb820Tools
