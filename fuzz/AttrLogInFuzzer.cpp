// Arbitrary bytes into the input of a connection whose demultiplexer holds a
// synchronised replica configuration: the framing, the demultiplexer's
// creation, transaction and envelope records, every state adapter's
// receiving side (the library's and the sibling libraries'), the creation
// of entities from the log and the value readers (PCI address and id,
// sensor and fan ids) all read these bytes. Checked:
//   - no crash, no undefined behaviour, no leak (the sanitizers);
//   - a record that fails or is refused changes nothing (the replica's
//     generic dump before and after it);
//   - after any input, a resync (a new connection carrying the real
//     source's whole flow, taken once from it) makes the same replica equal
//     to the source;
//   - memory stays under the bound the run gives (-malloc_limit_mb,
//     -rss_limit_mb): the receiving limits keep any input from growing it.
// Input: the peer's bytes, delivered one record at a time as the framing
// cuts them (the rest, when it holds no whole record, at the end).
#include "ReplicaFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    ReplicaFuzzing::Replica replica;
    replica.recordsArrived(data, size);
    replica.resynced();
    return 0;
}
