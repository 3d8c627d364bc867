// Hardware::Sb820::SourceLink: one configuration served on one
// attribute-log connection, the source's end of a replica.
//
// Guarantees:
//   - the whole tree goes out at once (the configuration's creation record,
//     then every child and collection between transaction markers), every
//     change after it; a full stream defers and resumes as it drains, and
//     once the last record of the tree is queued the link's `synced` record
//     follows, so that the replica knows its copy is complete;
//   - an entity a record refers to that the peer cannot know yet (a LED
//     block's LED configuration, a sensor's environment configurations) is
//     announced by its own creation record first, for every type the
//     registry can replicate;
//   - the peer reads: a record of the peer that would change the
//     configuration is refused ("write-update from readonly proxy: " and
//     the entity's full name) and counted, and the stream goes on, unless
//     Settings::writable lets the peer write;
//   - when the connection closes, or the link goes, the configuration's
//     adapters leave the stream (children included): the entities forget
//     it, and nothing of the configuration changes.
//
// Ownership: holds the connection, the configuration's state adapter on it
// and the adapters of the entities it announced; the configuration is held
// by its owner (the link holds it only while it serves it).
//
// WARNING: on the connection's activity thread only.
//
//   Hardware::Sb820::SourceLink source(connection, config);
//   source.closedReactorIs([] { /* the replica went */ });
#pragma once

#include "values/Export.h"

#include <Kiv/Connection.h>
#include <Kiv/Ptr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Hardware::Sb820 {

class Sb820Config;

class HWSB820_EXPORT SourceLink {
public:
    struct Settings {
        // The peer's records may change the configuration (off: refused).
        bool writable = false;
    };
    struct Counters {
        std::uint64_t refusedWrites = 0;     // records refused: the peer may not write
        std::uint64_t failedRecords = 0;     // other records that failed
        std::uint64_t unroutedRecords = 0;   // records for nothing this end knows
        std::uint64_t abandonedRecords = 0;  // records given up on while writing (see AttrLogFlow)
    };

    SourceLink(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> const& config);
    SourceLink(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> const& config,
               Settings settings);
    ~SourceLink();
    SourceLink(SourceLink const&) = delete;
    SourceLink& operator=(SourceLink const&) = delete;

    Kiv::Ptr<Kiv::ByteConnection> const& connection() const;
    Kiv::Ptr<Sb820Config> const& config() const;
    // True once the whole tree has gone out (its `synced` record queued).
    bool isSynced() const;
    Counters counters() const;

    // Told once when the whole tree has gone out (at once if it has).
    void syncedReactorIs(std::function<void()> reactor);
    // Told of each record of the peer that was refused or failed, with the
    // error's text (an internal refusal's condition: "write-update from
    // readonly proxy: sb820/fan0").
    void refusedReactorIs(std::function<void(std::string const& why)> reactor);
    // Told once when the connection closes (after the adapters left it).
    void closedReactorIs(std::function<void()> reactor);

    // Takes the configuration off the stream now; the connection stays.
    void detach();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Hardware::Sb820
