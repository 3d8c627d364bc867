// Hardware::Sb820::ConfigServer: one Sb820Config served to any number of
// replicas at once, on Unix-domain sockets and TCP addresses.
//
// Guarantees:
//   - each connection has its own stream, state adapters and flows (a
//     SourceLink): a new replica gets the whole tree, then every change;
//   - replicas read: a record of a replica that would change the
//     configuration is refused ("write-update from readonly proxy: " and
//     the entity's name) and counted, and its stream goes on; Settings::
//     writable lets them write;
//   - no replica holds another back and the source never blocks: each
//     connection's output is bounded (outputCapacity: past it, changes wait
//     in the flow, coalesced; outputLimit and stallLimit: past them the
//     replica is dropped), and a peer that sends bytes that are not
//     records or never reads is dropped alone, with one log line naming it
//     and why (a peer that closes is one line too: it disconnected);
//   - a Unix-domain socket harms nothing and lets in no one else: a path
//     that holds anything but a socket is refused and left intact, one a
//     live server answers is refused, a stale one replaced; the socket is
//     made 0600; a peer whose user is not the server's (or one of
//     allowedUsers, or of a group in allowedGroups) is told so, dropped and
//     logged; on close the server removes only the socket it made. TCP
//     listens on the host named (use 127.0.0.1 or localhost for loopback);
//   - counters per connection and in total: connections, refusals,
//     records and bytes each way, refused writes, drops by cause.
//
// Ownership: holds the configuration, its listeners and connections. The
// server is a counted object; close() (or its last reference) stops it.
//
// WARNING: make, use and drop it on the activity's thread; the activity
// must run for it to serve.
//
//   auto server = Hardware::Sb820::ConfigServer::ConfigServerIs(activity, config);
//   server->listenIs(Hardware::Sb820::ServiceAddress::parsed("/run/sb820.sock"));
//   activity->stopOnSignals();
//   activity->run();
#pragma once

#include "replication/ServiceAddress.h"
#include "values/Export.h"

#include <Kiv/Activity.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Hardware::Sb820 {

class Sb820Config;

class HWSB820_EXPORT ConfigServer : public Kiv::PtrInterface {
public:
    struct Settings {
        // Replicas' records may change the configuration.
        bool writable = false;
        // Bytes queued per replica before changes wait in the flow (coalesced).
        std::size_t outputCapacity = 64 * 1024;
        // Bytes queued per replica past which it is dropped as too slow.
        std::size_t outputLimit = 16 * 1024 * 1024;
        // A replica whose socket takes nothing of its output this long is dropped.
        std::chrono::milliseconds stallLimit{10000};
        // Peers let in besides the server's own user (Unix-domain sockets).
        std::vector<std::uint32_t> allowedUsers;
        std::vector<std::uint32_t> allowedGroups;
        // One line per event (a replica served, dropped, refused); by default
        // the lines go to the trace facility "Sb820Service" (on, level 1:
        // standard error unless a trace sink is set).
        std::function<void(std::string const& line)> log;
    };
    struct Counters {
        std::uint64_t connections = 0;       // replicas served
        std::uint64_t refusedPeers = 0;      // peers refused by their credentials
        std::uint64_t recordsOut = 0, bytesOut = 0;
        std::uint64_t recordsIn = 0, bytesIn = 0;
        std::uint64_t refusedWrites = 0;     // replicas' records refused: read-only
        std::uint64_t failedRecords = 0;     // replicas' records that failed otherwise
        std::uint64_t unroutedRecords = 0;   // replicas' records for nothing served
        std::uint64_t abandonedRecords = 0;  // records given up on while writing
        std::uint64_t disconnects = 0;       // replicas that closed or went away
        std::uint64_t drops = 0;             // replicas the server dropped, by cause below
        std::uint64_t dropsNotRecords = 0;   // it sent bytes that are not records
        std::uint64_t dropsTooSlow = 0;      // its output passed outputLimit
        std::uint64_t dropsStalled = 0;      // it took nothing for stallLimit
        std::uint64_t dropsError = 0;        // a socket error
    };
    struct Replica {
        std::uint64_t number = 0;   // 1 for the first served, and so on
        std::string peer;           // "pid 812 uid 1000 gid 1000" or "127.0.0.1:40412"
        std::string address;        // where it connected
        bool synced = false;        // the whole tree has gone out to it
        Counters counters;          // connections is 1
    };

    static Kiv::Ptr<ConfigServer> ConfigServerIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                 Kiv::Ptr<Sb820Config> const& config);
    static Kiv::Ptr<ConfigServer> ConfigServerIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                 Kiv::Ptr<Sb820Config> const& config, Settings settings);
    ~ConfigServer() override;

    // Serves on `address` too; refusals raise Kiv::Exception naming the
    // address and the reason ("PATH exists and is not a socket", "PATH is
    // in use by a running server", "cannot listen on HOST:PORT: ...").
    void listenIs(ServiceAddress const& address);
    // The addresses served, a TCP port 0 replaced by the port taken.
    std::vector<ServiceAddress> addresses() const;

    // Totals over every connection so far, open ones included.
    Counters counters() const;
    // The replicas connected now.
    std::vector<Replica> replicas() const;

    Kiv::Ptr<Sb820Config> const& config() const;
    // Stops listening (removing its sockets) and drops every replica.
    void close();

    class Impl;

private:
    explicit ConfigServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace Hardware::Sb820
