// Kiv::HashMap<T, Key>: the intrusive hash map behind an entity's keyed
// collection.
//
// Each member carries the chain link, a public `Kiv::Ptr<T> fwkHmNext`
// (empty while the member is in no map), and answers `fwkKey()`. The map
// holds one counted reference to each member (a bucket head, or the link of
// the member before it). A member may also carry a public
// `std::uint32_t fwkHmHash`, which the map then keeps set to its key's hash
// while it is a member (and leaves as it was after): growing the buckets
// then reads no key, and a lookup passes other members of a chain by
// comparing that word, without reading their keys. Put it where the
// member's layout has a hole (next to fwkHmNext) and it costs no memory.
//
// Order: a key's hash is the bit-reversed hashOf(key); the bucket is chosen
// by the top bits of that hash, and each chain is sorted by hash, then key.
// Iteration therefore walks the members in (hash, key) order, and doubling
// the bucket array only splits each chain in two: growth never changes the
// order. An iterator holds a counted reference to its member and stays valid
// across insertions, growth and removals, its own member's included: it then
// continues with the first member after the removed one's (hash, key)
// position. So removing the current member and then advancing visits every
// other member exactly once:
//   for (auto i = gpos.iterator(); i.ptr();) { auto key = i->fwkKey(); gpos.remove(key); ++i; }
// A member inserted during a walk is visited if it lands after the current
// position. Find, insert and remove cost O(chain); the load stays below 1,
// and below 7/8 from 2^16 buckets on.
//
//   Kiv::HashMap<Sb820Gpo, Kiv::Name> gpos;
//   gpos.insert(gpo);                                // fwkHmNext must be empty
//   for (auto i = gpos.iteratorConst(); i.ptr(); ++i) use(*i);
//   Kiv::Ptr<Sb820Gpo> gone = gpos.remove("fan0");   // null if absent
#pragma once

#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cassert>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kiv {

constexpr std::uint32_t bitReverse(std::uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

// The hash of an enumeration or integer key is its numeric value.
template <class E>
    requires std::is_enum_v<E>
constexpr std::uint32_t hashOf(E e) { return static_cast<std::uint32_t>(e); }
template <class I>
    requires std::is_integral_v<I>
constexpr std::uint32_t hashOf(I i) { return static_cast<std::uint32_t>(i); }

// A member that keeps its key's hash for the map (see above).
template <class T>
concept KeepsHashMapHash = requires(T& t) {
    { t.fwkHmHash } -> std::same_as<std::uint32_t&>;
};

template <class T, class Key>
class HashMap {
public:
    template <class Member>
    class IteratorBase {
    public:
        IteratorBase() = default;
        Member* ptr() const { return cur_.ptr(); }
        Member* operator->() const { return cur_.ptr(); }
        Member& operator*() const { return *cur_; }
        explicit operator bool() const { return bool(cur_); }
        IteratorBase& operator++() { advance(); return *this; }
        friend bool operator==(IteratorBase const& a, IteratorBase const& b) { return a.cur_ == b.cur_; }

    protected:
        IteratorBase(HashMap const* map, T* cur, std::size_t bucket)
            : map_(map), cur_(cur), bucket_(bucket), seen_(map->modifications_) {}
        // Follows the chain; at its end, scans on from the current bucket
        // while the map is as it was when that bucket was found (no insertion,
        // removal or growth since), and otherwise finds the position anew.
        void advance() {
            if (!cur_) return;
            if (T* next = cur_->fwkHmNext.ptr()) {
                cur_ = Ptr<T>(next);
            } else if (seen_ == map_->modifications_) {
                cur_ = Ptr<T>(map_->firstFrom(bucket_ + 1, bucket_));
            } else {
                cur_ = Ptr<T>(map_->firstAfter(*cur_));
                if (cur_) bucket_ = map_->bucketOf(memberHash(*cur_));
                seen_ = map_->modifications_;
            }
        }
        friend class HashMap;
        HashMap const* map_ = nullptr;
        Ptr<T> cur_;   // keeps the current member alive, even once removed
        std::size_t bucket_ = 0;   // cur_'s bucket, while the map is as seen_
        std::uint32_t seen_ = 0;
    };
    using Iterator = IteratorBase<T>;
    using IteratorConst = IteratorBase<T const>;

    HashMap() = default;
    HashMap(HashMap const&) = delete;
    HashMap& operator=(HashMap const&) = delete;
    ~HashMap() { clear(); }

    std::uint32_t members() const { return count_; }
    std::uint32_t modificationCount() const { return modifications_; }
    bool empty() const { return count_ == 0; }

    // A member that keeps its hash is passed on a hash mismatch and the
    // walk stops at the first larger hash (chains are sorted by it); other
    // members are compared by key only: a key lives in one bucket, whose
    // chain is short (the load stays below 1), and comparing a key costs
    // less than hashing the member's to stop early. The chain link is read,
    // and the member's count and key fetched, before the key is compared, so
    // that in a large map the cache misses of a member overlap instead of
    // following one another.
    T* find(Key const& key) const { return find(key, keyHash(key)); }
    // The map's hash of a key (the bit-reversed hashOf). A caller that finds
    // and then inserts or removes under one key computes it once and passes
    // it to the overloads below; a string key's hash reads every byte.
    static std::uint32_t keyHash(Key const& key) { return hashFor(key); }
    // As find(key); hash must be keyHash(key).
    T* find(Key const& key, std::uint32_t hash) const {
        assert(hash == hashFor(key));
        if (buckets_.empty()) return nullptr;
        for (T* t = buckets_[bucketOf(hash)].ptr(); t;) {
            // Its count, which the caller takes, and its key may lie on other
            // cache lines than its link: all are fetched at once.
            __builtin_prefetch(t);
            if constexpr (std::is_reference_v<decltype(t->fwkKey())>) __builtin_prefetch(&t->fwkKey());
            T* const next = t->fwkHmNext.ptr();
            if constexpr (KeepsHashMapHash<T>) {
                if (t->fwkHmHash > hash) return nullptr;
                if (t->fwkHmHash == hash && t->fwkKey() == key) return t;
            } else if (t->fwkKey() == key) {
                return t;
            }
            t = next;
        }
        return nullptr;
    }

    // Inserts a member whose key is not yet in the map; false if it is.
    bool insert(Ptr<T> const& member) { return insert(member, hashFor(member->fwkKey())); }
    // As insert(member); h must be keyHash(member->fwkKey()).
    bool insert(Ptr<T> const& member, std::uint32_t h) {
        assert(member && !member->fwkHmNext && "a member joins a map with an empty chain link");
        assert(h == hashFor(member->fwkKey()));
        if (full()) grow();
        Ptr<T>* link = &buckets_[bucketOf(h)];
        // Each chain member's hash is computed once: it decides both the
        // order and whether the key is taken.
        Key const& key = member->fwkKey();
        while (T* t = link->ptr()) {
            std::uint32_t const th = memberHash(*t);
            if (th > h || (th == h && !(t->fwkKey() < key))) {
                if (th == h && t->fwkKey() == key) return false;
                break;
            }
            link = &t->fwkHmNext;
        }
        if constexpr (KeepsHashMapHash<T>) member->fwkHmHash = h;
        member->fwkHmNext = std::move(*link);
        *link = member;
        ++count_;
        ++modifications_;
        return true;
    }

    // Removes the member with that key and returns it, or null.
    Ptr<T> remove(Key const& key) { return remove(key, hashFor(key)); }
    // As remove(key); hash must be keyHash(key).
    Ptr<T> remove(Key const& key, std::uint32_t hash) {
        assert(hash == hashFor(key));
        if (buckets_.empty()) return nullptr;
        for (Ptr<T>* link = &buckets_[bucketOf(hash)]; T* t = link->ptr(); link = &t->fwkHmNext) {
            if constexpr (KeepsHashMapHash<T>) {
                if (t->fwkHmHash > hash) return nullptr;
                if (t->fwkHmHash != hash) continue;
            }
            if (!(t->fwkKey() == key)) continue;
            Ptr<T> removed = std::move(*link);
            *link = std::move(removed->fwkHmNext);
            --count_;
            ++modifications_;
            return removed;
        }
        return nullptr;
    }

    void clear() {
        for (Ptr<T>& head : buckets_) {
            while (head) {
                Ptr<T> t = std::move(head);
                head = std::move(t->fwkHmNext);
                if (count_) --count_;
            }
        }
        buckets_.clear();
        buckets_.shrink_to_fit();
        count_ = 0;
        ++modifications_;
    }

    Iterator iterator() const { return atFirst<Iterator>(); }
    IteratorConst iteratorConst() const { return atFirst<IteratorConst>(); }
    // Positioned on the member with that key, or at the end.
    Iterator iterator(Key const& key) const { return atKey<Iterator>(key); }
    IteratorConst iteratorConst(Key const& key) const { return atKey<IteratorConst>(key); }

    std::size_t bucketCount() const { return buckets_.size(); }

private:
    static std::uint32_t hashFor(Key const& key) { return bitReverse(hashOf(key)); }
    // The hash of a member's key: kept by the member, or computed. A member
    // that keeps it and has left the map still holds its key's.
    static std::uint32_t memberHash(T const& t) {
        if constexpr (KeepsHashMapHash<T>)
            return t.fwkHmHash;
        else
            return hashFor(t.fwkKey());
    }
    std::size_t bucketOf(std::uint32_t h) const { return h >> (32 - bits_); }
    // The load at which the buckets double: one member a bucket while the
    // map is small enough to stay in the caches; from largeBuckets on, where
    // every member a lookup passes on its chain is a miss, seven eighths.
    // At worst, just after doubling, that is 16/7 buckets a member where
    // one member a bucket would have kept 8/7.
    static constexpr std::size_t largeBuckets = std::size_t{1} << 16;
    bool full() const {
        std::size_t const n = buckets_.size();
        return count_ >= (n < largeBuckets ? n : n - n / 8);
    }
    static bool before(T const* t, std::uint32_t h, Key const& key) {
        std::uint32_t th = memberHash(*t);
        return th < h || (th == h && t->fwkKey() < key);
    }

    template <class It>
    It atFirst() const {
        std::size_t bucket = 0;
        T* t = firstFrom(0, bucket);
        return It(this, t, bucket);
    }
    template <class It>
    It atKey(Key const& key) const {
        T* t = find(key);
        return It(this, t, t ? bucketOf(hashFor(key)) : 0);
    }
    // The head of the first non-empty bucket from b on (its index in found).
    T* firstFrom(std::size_t b, std::size_t& found) const {
        for (; b < buckets_.size(); ++b)
            if (buckets_[b]) {
                found = b;
                return buckets_[b].ptr();
            }
        return nullptr;
    }
    // The first member after t's (hash, key) position; t need not be in the map.
    T* firstAfter(T const& t) const {
        if (buckets_.empty()) return nullptr;
        std::uint32_t h = memberHash(t);
        std::size_t b = bucketOf(h);
        for (T* m = buckets_[b].ptr(); m; m = m->fwkHmNext.ptr())
            if (m != &t && !before(m, h, t.fwkKey()) && !(memberHash(*m) == h && m->fwkKey() == t.fwkKey()))
                return m;
        for (++b; b < buckets_.size(); ++b)
            if (buckets_[b]) return buckets_[b].ptr();
        return nullptr;
    }
    // Doubles the buckets; chain b splits into 2b (hash bit clear) and 2b+1.
    void grow() {
        if (buckets_.empty()) {
            bits_ = 3;
            buckets_.resize(std::size_t{1} << bits_);
            return;
        }
        std::vector<Ptr<T>> next(buckets_.size() * 2);
        ++bits_;
        for (std::size_t b = 0; b < buckets_.size(); ++b) {
            Ptr<T> chain = std::move(buckets_[b]);
            Ptr<T>* lowTail = &next[2 * b];
            Ptr<T>* highTail = &next[2 * b + 1];
            while (chain) {
                Ptr<T> t = std::move(chain);
                chain = std::move(t->fwkHmNext);
                Ptr<T>*& tail = bucketOf(memberHash(*t)) == 2 * b ? lowTail : highTail;
                *tail = std::move(t);
                tail = &(*tail)->fwkHmNext;
            }
        }
        buckets_ = std::move(next);
    }

    std::vector<Ptr<T>> buckets_;
    unsigned bits_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t modifications_ = 0;
};

} // namespace Kiv
