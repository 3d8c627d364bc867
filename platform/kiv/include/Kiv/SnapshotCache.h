// Kiv::SnapshotCache<T>: the member array of an observer list, kept
// between notification passes so that a pass neither walks the list nor
// allocates (bookkeeping of SnapshotIterator, <Kiv/SnapshotIterator.h>).
// A list makes one, with room for snapshotInline members, when its first
// member joins; a pass over a longer list makes a larger one.
//
// It holds raw pointers and takes no counted reference: it keeps no
// observer alive. It is valid while the list's modification count and
// member count are those it was taken at; every insertion and removal
// changes the former, so a stale cache is never used (short of exactly
// 2^32 modifications between two passes).
//
// Ownership: shared by the list and by every pass that uses it (holders),
// so that a pass can finish with it after the list, or its notifier, has
// gone; the last holder frees it. Not thread-safe, like the list.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>

namespace Kiv {

// The members a notification pass keeps without allocating.
inline constexpr std::uint32_t snapshotInline = 8;

template <class T>
class SnapshotCache {
public:
    SnapshotCache(SnapshotCache const&) = delete;
    SnapshotCache& operator=(SnapshotCache const&) = delete;

    // A cache for up to capacity members, held once; null when memory is
    // short (the caller then does without).
    static SnapshotCache* make(std::uint32_t capacity) {
        // The plain allocation function, paired with the plain deallocation
        // in release(), whatever a program replaces.
        void* raw = nullptr;
        try {
            raw = ::operator new(sizeof(SnapshotCache) + capacity * sizeof(T*));
        } catch (std::bad_alloc const&) {
            return nullptr;
        }
        return new (raw) SnapshotCache(capacity);
    }
    void hold() { ++holders_; }
    // Frees the cache when this was its last holder.
    void release() {
        assert(holders_ != 0 && "a snapshot cache was released more often than held");
        if (--holders_ == 0) {
            this->~SnapshotCache();
            ::operator delete(this);
        }
    }

    std::uint32_t holders() const { return holders_; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t size() const { return size_; }
    std::uint32_t modifications() const { return modifications_; }
    T** members() { return reinterpret_cast<T**>(this + 1); }
    bool isFor(std::uint32_t modifications, std::uint32_t size) const {
        return modifications_ == modifications && size_ == size;
    }
    // The members were written to members(); records what they stand for.
    void takenAt(std::uint32_t modifications, std::uint32_t size) {
        assert(size <= capacity_);
        modifications_ = modifications;
        size_ = size;
    }

private:
    explicit SnapshotCache(std::uint32_t capacity) : capacity_(capacity) {}
    ~SnapshotCache() = default;

    std::uint32_t holders_ = 1;
    std::uint32_t capacity_;
    std::uint32_t size_ = 0;
    std::uint32_t modifications_ = 0;
};
static_assert(sizeof(SnapshotCache<int>) % alignof(int*) == 0, "the members follow the header, aligned");

} // namespace Kiv
