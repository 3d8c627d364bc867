// Writes the seed corpora of the attribute-log and generic-interface fuzz
// targets from the real writers, into the folders given:
//
//   fuzz_seed_writer fuzz/corpus/attrlog fuzz/corpus/generic_if
//
// Attribute log: the records a real source sends a synchronised replica of
// ReplicaFuzzing::source() for a run of random changes (one file a change,
// with the ids the fuzz targets' replica knows), the whole first flow again,
// and a few hostile records (an attribute id of INT_MIN, a creation for a
// bound id, a record over the size limit). Generic interface: reads of
// every attribute of every target, and writes and calls of the usual kinds.
// The files are committed; run this again when a record's layout changes.
#include "ReplicaFuzzing.h"

#include <climits>
#include <fstream>
#include <string>
#include <vector>

namespace {

void written(std::string const& folder, std::string const& name, std::vector<std::uint8_t> const& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> queued(Kiv::Ptr<Kiv::ByteConnection> const& from) {
    auto [data, size] = from->out()->pendingBytes();
    return {data, data + size};
}

void attrLogSeeds(std::string const& folder) {
    using Token = Kiv::Connection::Out::TransactToken;
    // A source built as ReplicaFuzzing::source() is, so that its ids are the ones the targets' replica knows.
    Kiv::Ptr<Hardware::Sb820::Sb820Config> config = Hardware::Sb820::sb820ConfigFactory("chip");
    Sb820Test::RandomChanges changes(*config, 7);
    changes.everyKind();
    Sb820Test::ReplicationPair r;
    r.connectQuietly(config);
    written(folder, "whole-flow", queued(r.a));
    r.settle();
    Sb820Test::RandomChanges more(*config, 11);
    for (int i = 0; i < 24; ++i) {
        std::string const what = more.step();
        std::vector<std::uint8_t> bytes = queued(r.a);
        if (!bytes.empty()) written(folder, "change-" + std::to_string(i), bytes);
        r.settle();
    }
    Kiv::EntityId const configId = r.out()->entityIdOf(*config);
    auto record = [&](char const* name, auto write) {
        Sb820Test::ReplicationPair p;
        p.connectQuietly(config);
        p.settle();
        write(p.sourceOut());
        std::vector<std::uint8_t> all = queued(p.a);
        written(folder, name, all);
    };
    record("int-min-attribute", [&](Kiv::NboAttrLog::Out& out) {
        out.nextHeaderIs({configId, INT_MIN, false, 0, 0, false});
        out << Token::open << Token::close;
    });
    record("creation-for-a-bound-id", [&](Kiv::NboAttrLog::Out& out) {
        out.nextHeaderIs({configId, 259, true, 0, 151, false});
        out << Token::open << Kiv::String8("g9") << 1 << 0ull << 4u << 0 << configId << Token::close;
    });
    record("envelope", [&](Kiv::NboAttrLog::Out& out) {
        out.nextHeaderIs({configId, 144, true, 0, 0, false});
        out << Token::open;
        out.u16Is(12);
        out.u16Is(0);
        out << 7 << 262 << 0 << Kiv::String8("blowers") << Kiv::EntityId(0x101) << Token::close;
    });
    std::vector<std::uint8_t> oversized(22, 0);
    oversized[7] = static_cast<std::uint8_t>(configId);
    for (std::uint8_t b : {0x01, 0x10, 0x00, 0x01, 0x01}) oversized.push_back(b);
    written(folder, "record-over-the-limit", oversized);
}

void genericIfSeeds(std::string const& folder) {
    // target, attribute pick, operation pick, key, value (see GenericIfFuzzer.cpp).
    std::vector<std::uint8_t> reads;
    for (std::uint8_t t = 0; t < 14; ++t)
        for (std::uint8_t a = 0; a < 14; ++a) reads.insert(reads.end(), {t, a, 0, 0, 0});
    written(folder, "read-everything", reads);
    written(folder, "walks", {0, 2, 0xEF, 0, 0, 0, 3, 0xEF, 0, 0, 4, 1, 0xEF, 0, 0});
    // opMode written with an enumeration value 1, then with any number.
    written(folder, "write-opMode", {0, 7, 4, 0, 5, 2, 0, 0, 0, 1, 0, 7, 4, 0, 5, 2, 0, 0, 0, 9});
    // A GPO made through the configuration: a list of name, direction, window, offset, polarity.
    written(folder, "write-gpo",
            {0, 2, 4, 3, 4, 's', 'p', 'a', 'r', 'e', 8, 5, 5, 0, 0, 0, 0, 1, 7, 1, 1, 0, 0, 0, 12, 5, 1, 0, 0, 0, 1, 0});
    // Driver operations (the drivers follow the GPOs in the targets).
    written(folder, "driver-calls", {7, 0, 0, 8, 0, 0, 7, 1, 0, 8, 0, 0, 9, 2, 0, 8, 0, 0, 11, 3, 0, 8, 0, 0});
    written(folder, "const-write", {0x80, 7, 4, 0, 5, 2, 0, 0, 0, 1});
    written(folder, "text-values", {0, 7, 4, 0, 6, 2, 9, 'd', 'i', 'a', 'g', 's', 'M', 'o', 'd', 'e', 0});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seed_writer ATTRLOG_FOLDER GENERIC_IF_FOLDER\n");
        return 2;
    }
    attrLogSeeds(argv[1]);
    genericIfSeeds(argv[2]);
    return 0;
}
