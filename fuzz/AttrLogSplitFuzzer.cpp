// The bytes of the attribute-log input fuzzer cut into two chunks at every
// split, against the same bytes in one chunk: a transport may hand the
// input any cut of the stream, and the replica must not tell them apart.
// Checked, for every split k of the input:
//   - the input hands on the same records, byte for byte, in the same
//     order, and closes (or not) at the same record, whether the bytes come
//     whole or as [0, k) and [k, n): checked on a plain input that records
//     what it is given, for every byte;
//   - a replica fed the two chunks equals the replica fed one, and both
//     count the same failures and refusals: checked at every split that
//     ends a record (between two record boundaries the first check shows
//     the replica is handed exactly the same records);
//   - then a resync makes it equal to the source (ReplicaFuzzing::Replica).
#include "ReplicaFuzzing.h"

#include <vector>

namespace {

using ReplicaFuzzing::Replica;

// An input that keeps each record it is handed (raw header and payload)
// and the framing's verdicts, with no demultiplexer behind it.
class RecordingIn : public Kiv::ByteConnection::In {
public:
    std::vector<std::vector<std::uint8_t>> records;
protected:
    void onRecordReady() override {
        std::uint8_t header[Kiv::Connection::headerSize];
        try {
            recordBegin(header);
        } catch (Kiv::AttrLogRecordException const&) {
            records.push_back({0xFF});   // a record without its closing token: the connection closed
            return;
        }
        std::vector<std::uint8_t> r(header, header + sizeof header);
        std::uint32_t const n = length();
        for (std::uint32_t i = 0; i < n; ++i) r.push_back(nextU8());
        records.push_back(std::move(r));
        recordEnd();
    }
};

struct Recorded {
    std::vector<std::vector<std::uint8_t>> records;
    bool closed;
    unsigned long long refused;
    friend bool operator==(Recorded const&, Recorded const&) = default;
};

Recorded recordedFrom(std::uint8_t const* data, std::size_t size, std::size_t split) {
    Kiv::ByteConnection::SideFactory sides{[] { return Kiv::Ptr<Kiv::Connection::In>(new RecordingIn); },
                                           [] { return Kiv::Ptr<Kiv::Connection::Out>(new Kiv::ByteConnection::Out); }};
    Kiv::Ptr<Kiv::ByteConnection> c = Kiv::ByteConnection::ByteConnectionIs(sides);
    auto* in = static_cast<RecordingIn*>(c->inRaw());
    in->bytesArrived(data, split);
    in->bytesArrived(data + split, size - split);
    return {in->records, c->isClosed(), in->refusedRecords()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    Recorded const whole = recordedFrom(data, size, size);
    for (std::size_t k = 0; k < size; ++k) fuzzCheck(recordedFrom(data, size, k) == whole);

    Replica one;
    one.bytesArrived(data, size);
    std::string const oneTree = ReplicaFuzzing::treeOf(one.pair.replicaConfig);
    std::vector<std::size_t> boundaries;
    for (std::size_t at = 0; at < size;) {
        std::size_t const n = ReplicaFuzzing::recordLength(data + at, size - at);
        at += n;
        if (at < size) boundaries.push_back(at);
    }
    for (std::size_t k : boundaries) {
        Replica two;
        two.bytesArrived(data, k);
        two.bytesArrived(data + k, size - k);
        fuzzCheck(ReplicaFuzzing::treeOf(two.pair.replicaConfig) == oneTree);
        fuzzCheck(two.failures() == one.failures());
        fuzzCheck(two.pair.b->isClosed() == one.pair.b->isClosed());
    }
    one.resynced();
    return 0;
}
