// Kiv::FlatIndex<Key, T, Keys>: an index from keys to objects owned
// elsewhere, for the registry's small, read-mostly tables: a type's
// attributes by name (TextIndex) and by id (IdIndex).
//
// Guarantees: find is constant time on average and reads one slot array;
// each slot keeps its key's hash, so a probe skips other keys by comparing
// one word and compares keys only on a hash match. The slots are a power
// of two in number, at most half full, so a hash picks its slot with a
// mask: no division by a prime and no node to follow or to allocate, which
// is where a std::unordered_map spends its time at these sizes. erase
// needs no tombstones (backward shift); reserve makes the one allocation up
// front.
// Keys: a class with static hash(Key) -> std::size_t and same(Key, Key),
// and optionally keyOf(T const&) -> the key, for objects that hold their
// own key: the slots then keep no copy of it (a hash and a pointer each).
// Allocator: where the slot array lives (the heap by default).
// Ownership: the index holds its keys (copies, unless the objects hold
// them) and plain pointers to the objects; whoever owns those keeps them
// alive while they are indexed (and their keys unchanged).
// WARNING: not thread-safe; find on a const index may run in parallel
// with other finds only.
//
//   TextIndex<KivAttr> byName;               // FlatIndex<String8, KivAttr, TextKeys>
//   byName.reserve(8);
//   byName.assign("configReady", attr);
//   KivAttr* a = byName.find("configReady");  // null when absent
//   byName.erase("configReady");
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kiv {

template <class Key, class T, class Keys, class Allocator = std::allocator<void>>
class FlatIndex {
public:
    // The object indexed under key; null when there is none. find<K> looks
    // up a key of another type that Keys hashes and compares alike (a view
    // of a text), without making a Key of it.
    template <class K = Key>
    T* find(std::type_identity_t<K> const& key) const {
        if (slots_.empty()) return nullptr;
        std::size_t const h = Keys::hash(key);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot const& s = slots_[i];
            if (!s.value) return nullptr;
            if (s.hash == h && Keys::same(keyOf(s), key)) return s.value;
        }
    }

    // Indexes value (not null) under key, in place of any earlier one.
    void assign(Key const& key, T* value) {
        std::size_t const h = Keys::hash(key);
        if (Slot* s = slotOf(key, h)) {
            s->value = value;
            return;
        }
        if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? minSlots : slots_.size() * 2);
        place(makeSlot(key, h, value));
        ++size_;
    }

    // Indexes value (not null) under key, which is not indexed yet: one
    // probe fewer than assign.
    void insert(Key const& key, T* value) {
        if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? minSlots : slots_.size() * 2);
        place(makeSlot(key, Keys::hash(key), value));
        ++size_;
    }

    // Removes the entry of that key, if any.
    void erase(Key const& key) {
        Slot* s = slotOf(key, Keys::hash(key));
        if (!s) return;
        // Backward shift: later members of the probe run move up, so that
        // no tombstone is ever needed.
        std::size_t hole = static_cast<std::size_t>(s - slots_.data());
        for (std::size_t i = (hole + 1) & mask_; slots_[i].value; i = (i + 1) & mask_) {
            std::size_t const home = slots_[i].hash & mask_;
            // Move slot i into the hole unless its home lies cyclically in (hole, i].
            bool const stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (stays) continue;
            slots_[hole] = std::move(slots_[i]);
            hole = i;
        }
        slots_[hole] = Slot{};
        --size_;
    }

    // Makes room for n entries in all, so that they go in without growing.
    void reserve(std::size_t n) {
        std::size_t slots = minSlots;
        while (slots < n * 2) slots *= 2;
        if (slots > slots_.size()) rehash(slots);
    }

    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t minSlots = 8;

    static constexpr bool keyInObject = requires(T const& t) { Keys::keyOf(t); };
    struct SlotWithKey {
        Key key{};
        std::size_t hash = 0;
        T* value = nullptr;  // null marks an empty slot
    };
    struct SlotWithoutKey {
        std::size_t hash = 0;
        T* value = nullptr;  // null marks an empty slot
    };
    using Slot = std::conditional_t<keyInObject, SlotWithoutKey, SlotWithKey>;

    static decltype(auto) keyOf(Slot const& s) {
        if constexpr (keyInObject)
            return Keys::keyOf(*s.value);
        else
            return (s.key);
    }
    static Slot makeSlot(Key const& key, std::size_t h, T* value) {
        if constexpr (keyInObject)
            return Slot{h, value};
        else
            return Slot{key, h, value};
    }

    Slot* slotOf(Key const& key, std::size_t h) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.value) return nullptr;
            if (s.hash == h && Keys::same(keyOf(s), key)) return &s;
        }
    }

    void place(Slot slot) {
        std::size_t i = slot.hash & mask_;
        while (slots_[i].value) i = (i + 1) & mask_;
        slots_[i] = std::move(slot);
    }

    using Slots = std::vector<Slot, typename std::allocator_traits<Allocator>::template rebind_alloc<Slot>>;

    void rehash(std::size_t slots) {
        Slots old(slots);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (Slot& s : old)
            if (s.value) place(std::move(s));
    }

    Slots slots_;              // a power of two in size, or empty
    std::size_t mask_ = 0;     // slots_.size() - 1, kept to spare a division by sizeof(Slot)
    std::size_t size_ = 0;
};

} // namespace Kiv
