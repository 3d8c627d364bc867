// Kiv::IdTable<K, V>: a map from an id (an integer, or an object's address)
// to a value, for the framework's tables that are asked on every record:
// object ids, a stream's entity-id bindings, a demultiplexer's reactors.
//
// Guarantees:
//   - one array of entries, probed linearly from a mixed hash of the key; an
//     entry costs no allocation of its own (the array doubles when three
//     quarters full and never shrinks);
//   - erase moves the entries that probed past the hole back into it, so no
//     tombstones build up and a lookup stays a probe or two;
//   - any key, the zero key included (kept beside the array);
//   - iteration order is unspecified, as it is for std::unordered_map.
// Pointers returned by find are valid until the next insert or erase.
// Ownership: values are held by value (a Kiv::Ptr value holds its object).
// WARNING: not thread-safe; callers that share a table lock around it.
//
//   Kiv::IdTable<Kiv::EntityId, Kiv::Ptr<Kiv::StreamAdapter>> reactors;
//   reactors.assign(id, adapter);
//   if (Kiv::Ptr<Kiv::StreamAdapter>* r = reactors.find(id)) (*r)->...;
//   Kiv::Ptr<Kiv::StreamAdapter> gone = reactors.take(id);
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kiv {

template <class K, class V>
class IdTable {
    static_assert(std::is_integral_v<K> || std::is_pointer_v<K>, "keys are ids or addresses");

public:
    std::size_t size() const { return size_ + (hasZero_ ? 1 : 0); }
    bool empty() const { return size() == 0; }

    V* find(K key) {
        if (key == K{}) return hasZero_ ? &zero_ : nullptr;
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slotOf(key);; i = next(i)) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (slots_[i].key == K{}) return nullptr;
        }
    }
    V const* find(K key) const { return const_cast<IdTable*>(this)->find(key); }

    // Sets the value of key, adding the entry when there is none.
    void assign(K key, V value) {
        if (key == K{}) {
            zero_ = std::move(value);
            hasZero_ = true;
            return;
        }
        if (!slots_.empty()) {
            // One probe sequence finds the entry or the free slot it would take.
            std::size_t i = slotOf(key);
            for (; slots_[i].key != K{}; i = next(i)) {
                if (slots_[i].key == key) {
                    slots_[i].value = std::move(value);
                    return;
                }
            }
            if ((size_ + 1) * 4 <= slots_.size() * 3) {
                slots_[i].key = key;
                slots_[i].value = std::move(value);
                ++size_;
                return;
            }
        }
        grow();
        placed(key, std::move(value));
        ++size_;
    }

    // Removes the entry and returns its value (a default value when absent).
    V take(K key) {
        V taken{};
        removed(key, &taken);
        return taken;
    }
    bool erase(K key) { return removed(key, nullptr); }

    // Calls f(key, value) for every entry, in no particular order; f must
    // not change the table.
    template <class F>
    void forEach(F&& f) const {
        if (hasZero_) f(K{}, zero_);
        for (Slot const& s : slots_)
            if (s.key != K{}) f(s.key, s.value);
    }

private:
    // Removes the entry of `key` in one probe sequence, moving its value to
    // `to` when given; false when there is none.
    bool removed(K key, V* to) {
        if (key == K{}) {
            if (!hasZero_) return false;
            hasZero_ = false;
            V gone = std::exchange(zero_, V{});
            if (to) *to = std::move(gone);
            return true;
        }
        if (slots_.empty()) return false;
        std::size_t i = slotOf(key);
        while (slots_[i].key != key) {
            if (slots_[i].key == K{}) return false;
            i = next(i);
        }
        V gone = std::move(slots_[i].value);
        for (std::size_t j = next(i); slots_[j].key != K{}; j = next(j)) {
            std::size_t const home = slotOf(slots_[j].key);
            bool const stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            slots_[i] = std::move(slots_[j]);
            i = j;
        }
        slots_[i] = Slot{};
        --size_;
        if (to) *to = std::move(gone);
        return true;
    }

    struct Slot {
        K key{};
        V value{};
    };
    std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
    std::size_t slotOf(K key) const {
        std::uint64_t x;
        if constexpr (std::is_integral_v<K>)
            x = static_cast<std::uint64_t>(key);
        else
            x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        // Ids are consecutive or spaced evenly and addresses are aligned:
        // mix every bit into the low ones the mask keeps.
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x) & (slots_.size() - 1);
    }
    void placed(K key, V value) {
        std::size_t i = slotOf(key);
        while (slots_[i].key != K{}) i = next(i);
        slots_[i].key = key;
        slots_[i].value = std::move(value);
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
        old.swap(slots_);
        for (Slot& s : old)
            if (s.key != K{}) placed(s.key, std::move(s.value));
    }

    std::vector<Slot> slots_;   // a power of two long, or empty
    std::size_t size_ = 0;      // entries in slots_
    bool hasZero_ = false;
    V zero_{};
};

} // namespace Kiv
