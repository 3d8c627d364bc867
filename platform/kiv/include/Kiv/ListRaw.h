// Kiv::ListRaw<T>: the intrusive singly linked list that holds a notifier's
// observers. It does not own its members and takes no counted reference;
// T provides the link as a public member `T* kivListNext_` (null while the
// member is on no list or last). Every insertion and removal increments the
// modification counter (Counter: 64 bits, so that it does not wrap in the
// life of a program; a narrower one serves tests). Head and tail insertion
// cost O(1); removal walks from the head to the predecessor. From its second
// member on, a list also shares a snapshot cache with the notification
// passes over it (SnapshotCache.h): made then, without throwing (a list
// without one still works), it holds no member alive; a pass over a single
// member needs none. Every change of the list marks that cache stale,
// whatever the counter reads.
#pragma once

#include <Kiv/SnapshotCache.h>

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace Kiv {

template <class T, class Counter = std::uint64_t>
class ListRaw {
    static_assert(std::is_unsigned_v<Counter>, "the modification counter wraps, it never overflows");

public:
    ListRaw() = default;
    ListRaw(ListRaw const&) = delete;
    ListRaw& operator=(ListRaw const&) = delete;
    ~ListRaw() {
        assert(head_ == nullptr && "a notifier must unlink its observers before it goes");
        if (snapshot_) snapshot_->release();
    }

    T* head() const { return head_; }
    T* tail() const { return tail_; }
    std::uint32_t count() const { return count_; }
    Counter modificationCount() const { return modifications_; }
    bool empty() const { return head_ == nullptr; }

    void pushFront(T* t) {
        assert(!contains(t) && "a member is linked once");
        if (!snapshot_ && count_ != 0) snapshot_ = SnapshotCache<T>::make(snapshotInline);
        t->kivListNext_ = head_;
        head_ = t;
        if (!tail_) tail_ = t;
        ++count_;
        changed();
    }
    void pushBack(T* t) {
        assert(!contains(t) && "a member is linked once");
        if (!snapshot_ && count_ != 0) snapshot_ = SnapshotCache<T>::make(snapshotInline);
        t->kivListNext_ = nullptr;
        if (tail_) tail_->kivListNext_ = t; else head_ = t;
        tail_ = t;
        ++count_;
        changed();
    }
    // Walks from the head to the member's predecessor; false if absent.
    bool remove(T* t) {
        T* prev = nullptr;
        for (T* cur = head_; cur; prev = cur, cur = cur->kivListNext_) {
            if (cur != t) continue;
            (prev ? prev->kivListNext_ : head_) = cur->kivListNext_;
            if (tail_ == cur) tail_ = prev;
            cur->kivListNext_ = nullptr;
            --count_;
            changed();
            return true;
        }
        return false;
    }
    bool contains(T const* t) const {
        for (T* cur = head_; cur; cur = cur->kivListNext_)
            if (cur == t) return true;
        return false;
    }
    // Unlinks every member, calling f on each after it is off the list.
    template <class F>
    void clear(F&& f) {
        while (T* t = head_) {
            head_ = t->kivListNext_;
            t->kivListNext_ = nullptr;
            --count_;
            changed();
            f(t);
        }
        tail_ = nullptr;
    }

    // The list's share of its snapshot cache, or null (SnapshotIterator).
    SnapshotCache<T>*& kivSnapshotCache() const { return snapshot_; }

private:
    void changed() {
        ++modifications_;
        if (snapshot_) snapshot_->currentIs(false);
    }

    T* head_ = nullptr;
    T* tail_ = nullptr;
    std::uint32_t count_ = 0;
    Counter modifications_ = 0;
    mutable SnapshotCache<T>* snapshot_ = nullptr;
};

} // namespace Kiv
