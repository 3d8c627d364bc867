// Hardware::Sb820::ReplicaLink: the replica's end of one attribute-log
// connection: a live copy of the configuration its source serves.
//
// Guarantees:
//   - every entity of the tree is made through the type registry's
//     factories (any type whose descriptor is replicable, the sibling
//     libraries' LED and environment configurations included): no type is
//     wired here, and a record of a type nobody can make is counted;
//   - a configuration `kept` from an earlier connection is resynchronised
//     in place when the source's has its name: the same objects stay, the
//     members the source no longer has are removed;
//   - isSynced() turns true, and the synced reactor runs, when the
//     source's whole tree has arrived; from then on every change arrives as
//     the source makes it;
//   - when the connection closes the adapters leave it; the replica stays,
//     with what it last received.
//
// Ownership: holds the connection and the configuration (made, or kept).
//
// WARNING: on the connection's activity thread only.
//
//   Hardware::Sb820::ReplicaLink replica(connection);
//   replica.syncedReactorIs([&] { dump(*replica.config()); });
#pragma once

#include "values/Export.h"

#include <Kiv/Connection.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/Ptr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Hardware::Sb820 {

class Sb820Config;

class HWSB820_EXPORT ReplicaLink {
public:
    explicit ReplicaLink(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> kept = nullptr);
    ~ReplicaLink();
    ReplicaLink(ReplicaLink const&) = delete;
    ReplicaLink& operator=(ReplicaLink const&) = delete;

    Kiv::Ptr<Kiv::ByteConnection> const& connection() const;
    // Null until the source's configuration arrived.
    Kiv::Ptr<Sb820Config> const& config() const;
    bool isSynced() const;
    // The demultiplexer of the connection's input: its counters
    // (unroutedRecords, failedRecords, lastError, unknownEnums) tell what
    // the replica could not apply.
    Kiv::NboAttrLog::Demuxer& demuxer() const;

    // Told each time the whole tree has arrived (once per connection).
    void syncedReactorIs(std::function<void()> reactor);
    // Told once when the connection closes (after the adapters left it).
    void closedReactorIs(std::function<void()> reactor);
    // Told when the source says it will not serve this peer, and why (it
    // closes the connection next).
    void refusedReactorIs(std::function<void(std::string const& why)> reactor);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Hardware::Sb820
