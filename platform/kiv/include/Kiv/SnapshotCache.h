// Kiv::SnapshotCache<T>: the member array of an observer list, kept
// between notification passes so that a pass neither walks the list nor
// allocates (bookkeeping of SnapshotIterator, <Kiv/SnapshotIterator.h>).
// A list makes one, with room for snapshotInline members, when its second
// member joins; a pass over a longer list makes a larger one.
//
// It holds raw pointers and takes no counted reference: it keeps no
// observer alive. It is current from the pass that takes the members until
// the list next changes: every insertion and removal marks it stale
// (ListRaw), so a stale cache is never used. Its validity is not read off
// the list's modification counter, which a narrow counter could bring back
// to an old value while the members are gone.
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
    T** members() { return reinterpret_cast<T**>(this + 1); }
    // True while members() are those of the list as it is.
    bool current() const { return current_; }
    // The list calls this with false on every change.
    void currentIs(bool current) { current_ = current; }
    // The list's size members were written to members(); current from now.
    void takenAt(std::uint32_t size) {
        assert(size <= capacity_);
        size_ = size;
        current_ = true;
    }

private:
    explicit SnapshotCache(std::uint32_t capacity) : capacity_(capacity) {}
    ~SnapshotCache() = default;

    std::uint32_t holders_ = 1;
    std::uint32_t capacity_;
    std::uint32_t size_ = 0;
    bool current_ = false;
};
static_assert(sizeof(SnapshotCache<int>) % alignof(int*) == 0, "the members follow the header, aligned");

} // namespace Kiv
