// Kiv::SnapshotIterator<T>: counted references to the members of an
// observer list, in list order, taken at construction and dropped at
// destruction (which may destroy observers whose last holder it was).
// Bookkeeping of deliverNotification (<Kiv/Notifier.h>).
//
// Where the members are kept:
//   - in the list's snapshot cache (SnapshotCache.h), taken again only when
//     the list has changed since the last pass, in place when no other pass
//     is using it; a pass holds the cache, so the list, or its notifier,
//     may go before the pass ends. Up to Inline members this never
//     allocates; a longer list gets a larger cache from the first pass
//     after it grew;
//   - when the cache cannot be used without allocating (another pass holds
//     it while the list has changed) and there are at most Inline members,
//     on the stack;
//   - otherwise, when memory for a cache is short, in an array of its own.
// The thread-safety switch is read once, at construction: every count
// change of the pass is then plain or atomic alike.
#pragma once

#include <Kiv/ListRaw.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/SnapshotCache.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Kiv {

template <class T, std::size_t Inline = snapshotInline>
class SnapshotIterator {
public:
    template <class Counter>
    explicit SnapshotIterator(ListRaw<T, Counter> const& list)
        : size_(list.count()), threadSafe_(VFPtrInterface::enableThreadSafePointers) {
        // A pass over an unchanged list only holds the cache; the rest is
        // kept out of line so that this part stays inline in every notifier.
        SnapshotCache<T>* const shared = list.kivSnapshotCache();
        if (shared && shared->current()) [[likely]] {
            checkCurrent(list, *shared);
            shared->hold();
            cache_ = shared;
            data_ = shared->members();
        } else {
            membersTaken(list);
        }
        if (threadSafe_)
            hold<true>(data_, size_);
        else
            hold<false>(data_, size_);
    }
    SnapshotIterator(SnapshotIterator const&) = delete;
    SnapshotIterator& operator=(SnapshotIterator const&) = delete;
    ~SnapshotIterator() {
        if (threadSafe_)
            release<true>(data_, size_);
        else
            release<false>(data_, size_);
        if (cache_) cache_->release();
    }

    T* const* begin() const { return data_; }
    T* const* end() const { return data_ + size_; }
    std::size_t size() const { return size_; }

private:
    // The loops take the switch as a constant, so that each is one plain
    // (or atomic) change per member.
    template <bool ThreadSafe>
    static void hold(T* const* members, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) members[i]->newRef(ThreadSafe);
    }
    template <bool ThreadSafe>
    static void release(T* const* members, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) members[i]->deleteRef(ThreadSafe);
    }
    // The members when the cache is stale or missing: the cache refreshed,
    // else on the stack, else in an array of their own.
    template <class Counter>
    [[gnu::noinline]] void membersTaken(ListRaw<T, Counter> const& list) {
        if ((cache_ = cacheFor(list, size_ > Inline))) {
            data_ = cache_->members();
        } else if (size_ <= Inline) {
            data_ = inline_;
            take(list, inline_);
        } else {
            heap_.reset(new T*[size_]);
            data_ = heap_.get();
            take(list, data_);
        }
    }
    // Writes the members, in list order, to out.
    template <class Counter>
    static void take(ListRaw<T, Counter> const& list, T** out) {
        [[maybe_unused]] T** const first = out;
        for (T* t = list.head(); t; t = t->kivListNext_) {
            assert(out != first + list.count() && "the list holds more members than it counts");
            *out++ = t;
        }
        assert(out == first + list.count() && "the list holds fewer members than it counts");
    }

    // The list's cache, brought up to date and held for this pass, or null:
    // when it would take an allocation that is not allowed, or memory for
    // one is short.
    template <class Counter>
    static SnapshotCache<T>* cacheFor(ListRaw<T, Counter> const& list, bool mayAllocate) {
        SnapshotCache<T>*& shared = list.kivSnapshotCache();
        std::uint32_t const count = list.count();
        if (!shared || !shared->current()) {
            // Another pass may still read the old members: leave them to it.
            if (!shared || shared->holders() > 1 || shared->capacity() < count) {
                if (!mayAllocate) return nullptr;
                SnapshotCache<T>* made = SnapshotCache<T>::make(count + count / 2);
                if (!made) return nullptr;
                if (shared) shared->release();
                shared = made;
            }
            take(list, shared->members());
            shared->takenAt(count);
        }
        checkCurrent(list, *shared);
        shared->hold();
        return shared;
    }
    // Every change of the list marks its cache stale; checked in debug builds.
    template <class Counter>
    static void checkCurrent([[maybe_unused]] ListRaw<T, Counter> const& list,
                             [[maybe_unused]] SnapshotCache<T>& shared) {
#ifndef NDEBUG
        assert(shared.size() == list.count() && "a snapshot cache missed a change of its list");
        T* const* cached = shared.members();
        for (T* t = list.head(); t; t = t->kivListNext_)
            assert(*cached++ == t && "a snapshot cache missed a change of its list");
#endif
    }

    std::size_t size_;
    bool threadSafe_;
    T** data_ = nullptr;
    SnapshotCache<T>* cache_ = nullptr;
    T* inline_[Inline];
    std::unique_ptr<T*[]> heap_;
};

} // namespace Kiv
