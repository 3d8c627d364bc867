// Hardware::Sb820::ReplicaClient: a live replica of the configuration a
// process serves (a ConfigServer) at a ServiceAddress.
//
// Guarantees:
//   - it connects without blocking the loop, builds the configuration
//     through the registry's factories (a ReplicaLink: every replicable
//     type, nothing wired by hand) and says when it is in sync;
//   - it tells its caller, on the loop's thread: synchronised (the first
//     time, and again after each reconnection, with the same configuration
//     object brought up to date), each change of any entity of the tree
//     after that (entity, attribute id, member key; through a TreeWatch),
//     and a lost or failed connection with its reason in one line that
//     names the address;
//   - a connection that drops after it was in sync is made again with
//     capped exponential backoff on the loop's timers (firstRetry,
//     doubling, up to longestRetry), and the replica resynchronised; a
//     first connection that fails is tried again only when keepTrying is
//     set, and otherwise the client stops;
//   - a peer that sends bytes that are not records, or nothing within
//     greetingLimit, is "ADDRESS does not speak the attribute log: ..."; a
//     server that refuses this process's user says so.
//
// Ownership: holds its configuration, connection and timers; a counted
// object, stopped by close() or its last reference.
//
// WARNING: make, use and drop it on the activity's thread; the activity
// must run for it to connect.
//
//   auto replica = Hardware::Sb820::ReplicaClient::ReplicaClientIs(activity, address);
//   replica->syncedReactorIs([](Hardware::Sb820::Sb820Config& c, bool again) { ... });
//   replica->changeReactorIs([](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) { ... });
//   replica->lostReactorIs([](std::string const& why, bool retrying) { std::cerr << why << '\n'; });
#pragma once

#include "replication/ServiceAddress.h"
#include "values/Export.h"

#include <Kiv/Activity.h>
#include <Kiv/Entity.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Kiv {
class GenericIf;
}

namespace Hardware::Sb820 {

class Sb820Config;

class HWSB820_EXPORT ReplicaClient : public Kiv::PtrInterface {
public:
    struct Settings {
        // Try again when the first connection fails (else: report and stop).
        bool keepTrying = false;
        std::chrono::milliseconds firstRetry{100};
        std::chrono::milliseconds longestRetry{5000};
        // A peer that sends no record this long after the connection is made
        // does not speak the attribute log.
        std::chrono::milliseconds greetingLimit{5000};
    };
    // `again` is false the first time, true after a reconnection.
    using SyncedReactor = std::function<void(Sb820Config& config, bool again)>;
    using ChangeReactor = std::function<void(Kiv::Entity const& entity, Kiv::AttributeId attribute,
                                             Kiv::GenericIf const* key)>;
    // `retrying`: it will connect again; false: the client has stopped.
    using LostReactor = std::function<void(std::string const& reason, bool retrying)>;

    static Kiv::Ptr<ReplicaClient> ReplicaClientIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                   ServiceAddress const& address);
    static Kiv::Ptr<ReplicaClient> ReplicaClientIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                   ServiceAddress const& address, Settings settings);
    ~ReplicaClient() override;

    void syncedReactorIs(SyncedReactor reactor);
    void changeReactorIs(ChangeReactor reactor);
    void lostReactorIs(LostReactor reactor);

    ServiceAddress const& address() const;
    // Null until the first configuration arrived; the same object after.
    Kiv::Ptr<Sb820Config> const& config() const;
    bool isSynced() const;
    bool isConnected() const;
    // Stopped: by close(), or after a failure it does not retry.
    bool isStopped() const;
    // Connections made so far (1 after the first).
    std::uint64_t connections() const;

    // Disconnects and stops trying; the configuration stays as it was.
    void close();

    class Impl;

private:
    explicit ReplicaClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace Hardware::Sb820
