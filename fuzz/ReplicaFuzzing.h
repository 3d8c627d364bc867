// What the attribute-log fuzz targets share: the source configuration (a
// member of every kind, the sibling libraries' state adapters among them:
// the window's, the GPOs', the sensors' and the fan controller's), a
// replica of it synchronised over a fresh in-process pair, and the bytes of
// an input cut into records as the framing reads them. The source never
// changes, so it sends every new connection the same bytes: they are taken
// from it once (sourceFlow) and each replica is synchronised, and resynced,
// by a new connection that carries them.
//
// A failed check names itself and aborts the run: libFuzzer keeps the input.
//
// WARNING: one thread, as the library's activity thread.
//
//   ReplicaFuzzing::Replica replica;                 // synchronised now
//   replica.recordsArrived(data, size, [&](auto before) { ... });
//   replica.resynced();                              // equal to the source, or abort
#pragma once

#include "tests/receiving/RandomChanges.h"
#include "tests/receiving/ReplicationPair.h"

#include <HwSb820>

#include <Kiv/Connection.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ReplicaFuzzing {

[[noreturn]] inline void failed(char const* what, int line) {
    std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}
#define fuzzCheck(ok) ((ok) ? void() : ::ReplicaFuzzing::failed(#ok, __LINE__))

// The source: built once, never changed by a run.
inline Kiv::Ptr<Hardware::Sb820::Sb820Config> const& source() {
    static Kiv::Ptr<Hardware::Sb820::Sb820Config> const config = [] {
        Kiv::Ptr<Hardware::Sb820::Sb820Config> c = Hardware::Sb820::sb820ConfigFactory("chip");
        static Sb820Test::RandomChanges changes(*c, 7);   // holds the referents for the process
        changes.everyKind();
        return c;
    }();
    return config;
}

inline std::string treeOf(Kiv::Ptr<Hardware::Sb820::Sb820Config> const& c) { return c ? TestSupport::treeDump(*c) : std::string(); }

// What the source sends every new connection, and its dump: taken once (the
// source does not change), so that each run syncs and resyncs its replica
// without serialising the source again.
inline std::vector<std::uint8_t> const& sourceFlow() {
    static std::vector<std::uint8_t> const flow = Sb820Test::ReplicationPair::flowOf(source());
    return flow;
}
inline std::string const& sourceTree() {
    static std::string const tree = treeOf(source());
    return tree;
}

// The length of the record that starts `data`, as the framing reads it, or
// `size` when the bytes left hold no whole record.
inline std::size_t recordLength(std::uint8_t const* data, std::size_t size) {
    std::size_t const overhead = Kiv::Connection::recordOverhead;
    if (size < overhead) return size;
    std::size_t const n = overhead + Kiv::NetworkOrder::loadU32(data + Kiv::Connection::headerSize);
    return n <= size ? n : size;
}

struct Replica {
    Sb820Test::ReplicationPair pair;

    Replica() {
        pair.connectReplaying(sourceFlow());
        fuzzCheck(pair.replicaConfig);
        static bool const synchronisedAsTheSource = treeOf(pair.replicaConfig) == sourceTree();   // checked once
        fuzzCheck(synchronisedAsTheSource);
    }

    Kiv::Connection::In& in() const { return pair.replicaIn(); }
    // Failures and refusals so far: a record that moved either one failed.
    unsigned long long failures() const {
        return pair.replica->demuxer().failedRecords() + in().refusedRecords();
    }

    // Bytes from the peer, as they come over the connection: appended to the
    // replica's input (what the replica answers is never delivered back).
    void bytesArrived(std::uint8_t const* data, std::size_t size) const { in().bytesArrived(data, size); }

    // The input delivered one record at a time; a record that failed or was
    // refused must leave the replica as it was. The tree is dumped again
    // only after a record that went through: a synchronised replica dumps
    // as the source, and a refused record leaves the dump it was checked
    // against (most fuzzed records are refused: this keeps a run short).
    void recordsArrived(std::uint8_t const* data, std::size_t size) const {
        std::string before = sourceTree();
        bool known = true;
        while (size) {
            std::size_t const n = recordLength(data, size);
            if (!known) before = treeOf(pair.replicaConfig);
            unsigned long long const failuresBefore = failures();
            bytesArrived(data, n);
            known = failures() != failuresBefore;
            if (known) fuzzCheck(treeOf(pair.replicaConfig) == before);
            data += n;
            size -= n;
        }
    }

    // The connection dropped and made again, the source's whole flow on the
    // new one: whatever arrived before, the same replica equals the source.
    void resynced() {
        Kiv::Ptr<Hardware::Sb820::Sb820Config> const kept = pair.replicaConfig;
        pair.connectReplaying(sourceFlow());
        fuzzCheck(pair.replicaConfig == kept);
        fuzzCheck(treeOf(pair.replicaConfig) == sourceTree());
    }
};

} // namespace ReplicaFuzzing
