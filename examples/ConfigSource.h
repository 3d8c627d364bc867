// ConfigSource: the source's end of the demo's replication, one replica
// at a time: each connection is sent the whole configuration when it
// connects (again), and numbered steps that the replica answers with the
// dump of what it holds, which is compared with the source's own.
//
// pumpUntil runs the activity's ready work on the calling thread (the
// activity thread) until a condition holds or the time runs out.
//
// WARNING: used on the activity's thread only.
//
//   ConfigSource source(activity, endpoint, config);
//   pumpUntil(*activity, [&] { return source.hasReplica(); });
//   bool same = source.stepped(1, "opMode");
#pragma once

#include "ConfigLink.h"
#include "DemoEndpoint.h"
#include "WindowFile.h"

#include <Kiv/Activity.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds linkPatience{10};

// Set by the program's SIGINT and SIGTERM handler: every wait ends.
inline volatile std::sig_atomic_t stopRequested = 0;

// Runs the activity's ready work until done() answers true; false when the
// time ran out first. The demo's main thread is the activity thread.
inline bool pumpUntil(Kiv::Activity& activity, std::function<bool()> const& done,
                      std::chrono::milliseconds limit = linkPatience) {
    Clock::time_point const end = Clock::now() + limit;
    while (!done()) {
        if (stopRequested || Clock::now() > end) return false;
        if (activity.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The tree as the generic dump writes it, without object ids and with the
// members of each collection by key: what a source and its replica, in two
// processes, print alike when they hold the same.
inline std::string treeDump(Hardware::Sb820::Sb820Config const& config) {
    std::ostringstream text;
    Hardware::Sb820::genericDump(text, &config, Hardware::Sb820::GenericDumpOptions::comparable());
    return text.str();
}

inline std::string indented(std::string const& text, char const* margin) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += margin + line + '\n';
    return out;
}

class ConfigSource {
public:
    ConfigSource(Kiv::Ptr<Kiv::Activity> const& activity, DemoEndpoint& endpoint, Kiv::Ptr<Hardware::Sb820::Sb820Config> const& config)
        : activity_(activity), config_(config) {
        listener_ = endpoint.listener(activity, [this](Kiv::Ptr<Kiv::SocketConnection> const& c) { accepted(c); });
    }
    ~ConfigSource() {
        link_.reset();
        if (listener_) listener_->close();
    }

    bool hasReplica() const { return link_ && link_->isOpen(); }
    unsigned connections() const { return connections_; }
    void dropReplica() {
        if (link_) link_->close();
    }
    void endReplica() {
        if (hasReplica()) link_->steps().endIs();
    }

    // Sends step `n`, waits for the replica's dump and compares it with ours.
    bool stepped(int n, std::string const& label) {
        if (!hasReplica()) throw DemoError("the replica is not connected");
        std::cout.flush();
        answer_.reset();
        link_->steps().stepIs(n, label);
        if (!pumpUntil(*activity_, [&] { return answer_ && answer_->first == n; }))
            throw DemoError("the replica did not answer step " + std::to_string(n));
        std::string const ours = treeDump(*config_);
        bool const equal = answer_->second == ours;
        if (equal)
            std::cout << "   replica equals source (" << std::count(ours.begin(), ours.end(), '\n')
                      << " lines of dump)\n";
        else
            std::cout << "   replica DIFFERS from source\n   source:\n"
                      << indented(ours, "      ") << "   replica:\n"
                      << indented(answer_->second, "      ");
        std::cout.flush();   // before the replica prints again
        return equal;
    }

private:
    void accepted(Kiv::Ptr<Kiv::SocketConnection> const& connection) {
        link_.reset();   // one replica at a time: a new connection replaces the old
        link_ = std::make_unique<ConfigLink>(connection);
        link_->steps().dumpReactorIs([this](int n, std::string const& text) { answer_.emplace(n, text); });
        link_->serve(config_);
        ++connections_;
    }

    Kiv::Ptr<Kiv::Activity> activity_;
    Kiv::Ptr<Hardware::Sb820::Sb820Config> config_;
    Kiv::Ptr<Kiv::SocketListener> listener_;
    std::unique_ptr<ConfigLink> link_;
    std::optional<std::pair<int, std::string>> answer_;
    unsigned connections_ = 0;
};

