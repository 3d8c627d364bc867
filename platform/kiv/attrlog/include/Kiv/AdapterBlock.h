// Kiv::AdapterBlock: one heap allocation for a state adapter and the
// adapter notifiees it makes, so that a replicated entity costs one block
// for its adapter rather than one per object.
//
// Guarantees:
//   - every object placed in a block (a resident) keeps its own count and
//     its own end of life: the block is freed when the last resident is
//     deleted, whichever goes last. A notification pass may hold an adapter
//     notifiee counted while its state adapter goes; the notifiee's storage
//     then stays until the pass lets go of it;
//   - a resident asked for when the block has no room left, or without a
//     block, gets an allocation of its own, released the same way;
//   - each resident is preceded by 16 bytes that say which block holds it
//     (none for an allocation of its own), so its class's operator delete
//     finds the block without touching the destroyed object.
//
// Cost: the adapter's allocation grows by the notifiees' sizes; placing a
// resident and deleting one are a few instructions, no call into malloc.
// With Kiv::VFPtrInterface::enableThreadSafePointers on, the count of
// residents changes atomically (the last release may happen on any thread).
// WARNING: a block's residents are made on the thread that owns the adapter.
//
//   class Sa : ... {
//       static void* operator new(std::size_t size, Kiv::AdapterBlock::Room room) {
//           return Kiv::AdapterBlock::adapterStorage(size, room.bytes);
//       }
//       static void operator delete(void* p) noexcept { Kiv::AdapterBlock::released(p); }
//   };
//   Sa* sa = new (Kiv::AdapterBlock::Room{Kiv::AdapterBlock::residentRoom(sizeof(A))}) Sa(...);
//   A* a = new (Kiv::AdapterBlock::In{sa}) A(...);   // in sa's block while it has room
#pragma once

#include <Kiv/Export.h>
#include <Kiv/PtrInterface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kiv {

namespace adapterBlockDetail {
inline constexpr std::size_t alignment = 16;
constexpr std::size_t rounded(std::size_t n) { return (n + alignment - 1) & ~(alignment - 1); }
} // namespace adapterBlockDetail

class KIV_EXPORT AdapterBlock {
public:
    // What every resident's storage is aligned to.
    static constexpr std::size_t alignment = adapterBlockDetail::alignment;
    // Room an adapter's block keeps after it, in bytes.
    struct Room {
        std::size_t bytes;
    };
    // The block of this resident (the adapter) is where the next one goes.
    struct In {
        void const* resident;
    };

    // The bytes a resident of `size` takes in a block, its prefix included.
    static constexpr std::size_t residentRoom(std::size_t size) {
        return prefixSize + adapterBlockDetail::rounded(size);
    }

    // Storage for an adapter of `size` bytes, with `room` bytes kept after it
    // for the residents made later.
    static void* adapterStorage(std::size_t size, std::size_t room);
    // Storage for a resident of `size` bytes in the block of `in.resident`,
    // or an allocation of its own when that block has no room left for it.
    static void* residentStorage(std::size_t size, In in);
    // Storage for an object of `size` bytes in an allocation of its own.
    static void* ownStorage(std::size_t size);
    // A resident's storage given back: its block is freed with the last one.
    static void released(void* p) noexcept;

private:
    // The head of a block: how many residents it holds, and what is taken.
    struct Head {
        std::atomic<std::uint32_t> residents;
        std::uint32_t used;   // bytes from the head's end, prefixes included
        std::uint32_t size;   // the same, for the whole block
    };
    // What precedes every resident: its block, or null for its own allocation.
    struct alignas(alignment) Prefix {
        Head* block;
    };
    static constexpr std::size_t headSize = adapterBlockDetail::rounded(sizeof(Head));
    static constexpr std::size_t prefixSize = sizeof(Prefix);

    static Prefix* prefixOf(void const* p) {
        return reinterpret_cast<Prefix*>(static_cast<unsigned char*>(const_cast<void*>(p)) - prefixSize);
    }
};

} // namespace Kiv
