// sb820-inspect: attaches to a process that serves its SB820 configuration
// (a ConfigServer) through the library's replica client and prints the
// whole tree through the type registry and the generic interface alone, so
// it prints any registered type without knowing it.
//
//   sb820-inspect ADDRESS [--follow] [--json] [--wait SECONDS] [--retry]
//
// The tree is genericDump's with GenericDumpOptions::comparable() (no
// object ids, members by key): what the serving process prints for the
// same configuration with the same options. --follow then prints one
// line per change, per lost connection and per reconnection (followed by
// the tree again: changes made while away are not reported one by one),
// each after a UTC time stamp, until SIGINT or SIGTERM. --json prints the
// tree as one JSON document, or with --follow one JSON object per line.
//
// Exit status: 0 done (the tree printed; --follow: interrupted after it),
// 1 failed, 2 bad usage; every error is one line on standard error.
#include "GenericJson.h"
#include "ToolMain.h"
#include "UtcTimestamp.h"

#include <HwSb820>

#include <CLI/CLI.hpp>
#include <Kiv/KivType.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace Sb820 = Hardware::Sb820;
using Sb820Tools::Json;

char const programName[] = "sb820-inspect";
// What two processes holding the same tree print alike.
constexpr Sb820::GenericDumpOptions treeOptions = Sb820::GenericDumpOptions::comparable();

struct Options {
    std::string address;
    bool follow = false;
    bool json = false;
    bool retry = false;
    double waitSeconds = 5;   // 0: no limit
};

// The longest --wait, in seconds: a day (0 waits without a limit).
constexpr int longestWait = 86400;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// One attachment: the replica client on the activity, each of its reports
// printed as it comes; ends with the status of the run, or raises the
// reason it failed.
class Inspection {
public:
    Inspection(Options const& options, Sb820::ServiceAddress const& address)
        : options_(options), activity_(Kiv::Activity::ActivityIs()) {
        activity_->stopOnSignals();
        Sb820::ReplicaClient::Settings settings;
        settings.keepTrying = options.retry;
        // A peer that says nothing is named well before the wait is over.
        auto const wait = std::chrono::duration<double>(options.waitSeconds);
        settings.greetingLimit = std::chrono::milliseconds(2000);
        if (options.waitSeconds > 0 && wait / 2 < settings.greetingLimit)
            settings.greetingLimit = std::chrono::duration_cast<std::chrono::milliseconds>(wait / 2);
        client_ = Sb820::ReplicaClient::ReplicaClientIs(activity_, address, settings);
        client_->syncedReactorIs([this](Sb820::Sb820Config& config, bool again) { synced(config, again); });
        client_->lostReactorIs([this](std::string const& reason, bool retrying) { lost(reason, retrying); });
        if (options.follow)
            client_->changeReactorIs([this](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
                changed(e, id, key);
            });
        if (options.waitSeconds > 0)
            wait_ = activity_->timerIs(std::chrono::duration_cast<Kiv::Activity::Clock::duration>(wait),
                                       [this] { waitedTooLong(); });
    }
    ~Inspection() {
        wait_ = nullptr;
        client_->close();
        client_ = nullptr;
        activity_->poll();   // what the client left to the loop goes now
    }
    Inspection(Inspection const&) = delete;
    Inspection& operator=(Inspection const&) = delete;

    int run() {
        activity_->run();
        if (failure_) throw std::runtime_error(*failure_);
        if (!printed_)   // a signal before the tree came
            throw std::runtime_error("interrupted before " + where() + " sent its configuration");
        return 0;
    }

private:
    std::string where() const { return client_->address().text(); }

    void synced(Sb820::Sb820Config& config, bool again) {
        wait_ = nullptr;
        if (!options_.follow) {
            tree(config);
            done();
            return;
        }
        if (options_.json) {
            event(again ? "resynced" : "synced", {{"address", where()}, {"tree", treeJson(config)}});
        } else {
            if (again) std::cout << stamp() << " reconnected to " << where() << "; the tree again:\n";
            tree(config);
            std::cout.flush();
        }
        printed_ = true;
        written();
    }

    void changed(Kiv::Entity const& entity, Kiv::AttributeId id, Kiv::GenericIf const* key) {
        Sb820::GenericChange const change = Sb820::genericChange(entity, id, key);
        if (options_.json)
            event("change", Sb820Tools::genericChangeJson(change, treeOptions));
        else
            std::cout << stamp() << ' ' << Sb820::changeText(change) << std::endl;
        written();
    }

    void lost(std::string const& reason, bool retrying) {
        if (!retrying) return failed(reason);
        if (!printed_) {
            // Still waiting for the first tree (--retry): said once, on standard error.
            firstFailure_ = reason;
            std::cerr << programName << ": " << Sb820Tools::oneLine(reason) << " (trying again)" << std::endl;
            return;
        }
        if (options_.json)
            event("lost", {{"reason", reason}});
        else
            std::cout << stamp() << ' ' << reason << "; reconnecting" << std::endl;
        written();
    }

    void waitedTooLong() {
        std::string const limit = secondsText(options_.waitSeconds);
        if (client_->isConnected())
            failed(where() + " sent no configuration within " + limit);
        else if (firstFailure_)
            failed(*firstFailure_ + " (gave up after " + limit + ")");
        else
            failed("cannot connect to " + where() + ": no answer within " + limit);
    }

    void tree(Sb820::Sb820Config& config) {
        if (options_.json)
            std::cout << dumped(treeJson(config), 2) << '\n';
        else
            Sb820::genericDump(std::cout, &config, treeOptions);
    }
    static Json treeJson(Sb820::Sb820Config& config) {
        return Sb820Tools::genericJson(*Kiv::KivType::genericIf(&config, true), treeOptions);
    }
    // One JSON line: the time and the event's name first, then its fields.
    void event(char const* name, Json const& fields) {
        Json line{{"time", stamp()}, {"event", name}};
        for (auto const& [key, value] : fields.items()) line[key] = value;
        std::cout << dumped(line, -1) << std::endl;
    }
    static std::string dumped(Json const& json, int indent) {
        // A text that is not UTF-8 (a file name, say) is printed, not refused.
        return json.dump(indent, ' ', false, Json::error_handler_t::replace);
    }
    static std::string stamp() { return Sb820Tools::utcTimestamp(std::chrono::system_clock::now()); }

    // Standard output that cannot be written ends the run.
    void written() {
        if (!std::cout) failed("cannot write the standard output");
    }
    void done() {
        printed_ = true;
        activity_->stop();
    }
    void failed(std::string reason) {
        if (!failure_) failure_ = std::move(reason);
        activity_->stop();
    }

    Options options_;
    Kiv::Ptr<Kiv::Activity> activity_;
    Kiv::Ptr<Sb820::ReplicaClient> client_;
    Kiv::Ptr<Kiv::Activity::Timer> wait_;
    bool printed_ = false;
    std::optional<std::string> firstFailure_;
    std::optional<std::string> failure_;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Attaches to a process that serves its SB820 configuration and prints the whole tree:\n"
                 "every attribute by name, collections member by member, references by name, through\n"
                 "the type registry and the generic interface alone.\n\n"
                 "ADDRESS is where the configuration is served: a Unix-domain socket (PATH or\n"
                 "unix:PATH) or tcp:HOST:PORT. The tree is printed without object ids and with each\n"
                 "collection's members sorted by key, as the serving process prints the same tree.\n",
                 programName);
    Sb820Tools::versionFlagIs(app, programName);
    app.footer("With --follow, a lost connection is said in one line and made again, and the tree printed\n"
               "again once it is back (changes made meanwhile are not listed one by one).\n\n"
               "Exit status: 0 done (with --follow: SIGINT or SIGTERM after the tree), 1 failed, 2 bad usage.");

    Options options;
    app.add_option("ADDRESS", options.address, "Where the configuration is served")->required();
    app.add_flag("-f,--follow", options.follow,
                 "Then print each change as it comes, time-stamped, until interrupted");
    app.add_flag("-j,--json", options.json, "JSON: the tree as one document; with --follow, one object a line");
    app.add_option("-w,--wait", options.waitSeconds, "How long to wait for the configuration (0: no limit)")
        ->type_name("SECONDS")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& text) {
                double seconds = -1;
                if (!CLI::detail::lexical_cast(text, seconds) || !(seconds >= 0 && seconds <= longestWait))
                    return "'" + text + "' is not a number of seconds from 0 to " + std::to_string(longestWait);
                return std::string();
            },
            ""));
    app.add_flag("-r,--retry", options.retry, "Keep trying while the first connection fails, within --wait");

    return Sb820Tools::toolMain(programName, [&] {
        if (auto answered = Sb820Tools::parsed(app, argc, argv)) return *answered;
        std::optional<Sb820::ServiceAddress> address;
        try {
            address = Sb820::ServiceAddress::parsed(options.address);
        } catch (Kiv::RangeException const& e) {
            throw Sb820Tools::UsageError(e.what());
        }
        return Inspection(options, *address).run();
    });
}
