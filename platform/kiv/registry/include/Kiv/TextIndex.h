// Kiv::TextIndex<T>: an index from texts to objects owned elsewhere, for
// the registry's small, read-mostly tables (a type's attributes by name).
//
// Guarantees: find is constant time on average and reads one slot array;
// each slot keeps its key's hash, so a probe skips other keys by comparing
// one word and compares texts only on a hash match. The slots are a power
// of two in number, so a hash picks its slot with a mask: no division by a
// prime and no node to follow, which is where a std::unordered_map lookup
// spends its time at these sizes.
// Ownership: the index holds its keys (copies) and plain pointers to the
// objects; whoever owns those keeps them alive while they are indexed.
// WARNING: not thread-safe; find on a const index may run in parallel
// with other finds only.
//
//   TextIndex<KivAttr> byName;
//   byName.assign("configReady", attr);
//   KivAttr* a = byName.find("configReady");  // null when absent
//   byName.erase("configReady");
#pragma once

#include <Kiv/String8.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Kiv {

template <class T>
class TextIndex {
public:
    // The object indexed under the name; null when there is none.
    T* find(String8 const& name) const {
        if (slots_.empty()) return nullptr;
        std::size_t const h = TextIndexHash{}(name);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            Slot const& s = slots_[i];
            if (!s.value) return nullptr;
            if (s.hash == h && same(s.key, name)) return s.value;
        }
    }

    // Indexes value (not null) under name, in place of any earlier one.
    void assign(String8 const& name, T* value) {
        std::size_t const h = TextIndexHash{}(name);
        if (Slot* s = slotOf(name, h)) {
            s->value = value;
            return;
        }
        // At most half full, so that probes stay short.
        if ((size_ + 1) * 2 > slots_.size()) grow();
        place(Slot{name, h, value});
        ++size_;
    }

    // Removes the entry of that name, if any.
    void erase(String8 const& name) {
        Slot* s = slotOf(name, TextIndexHash{}(name));
        if (!s) return;
        // Backward shift: later members of the probe run move up, so that
        // no tombstone is ever needed.
        std::size_t hole = static_cast<std::size_t>(s - slots_.data());
        for (std::size_t i = (hole + 1) & mask(); slots_[i].value; i = (i + 1) & mask()) {
            std::size_t const home = slots_[i].hash & mask();
            // Move slot i into the hole unless its home lies cyclically in (hole, i].
            bool const stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (stays) continue;
            slots_[hole] = std::move(slots_[i]);
            hole = i;
        }
        slots_[hole] = Slot{};
        --size_;
    }

    std::size_t size() const { return size_; }

private:
    struct Slot {
        String8 key;
        std::size_t hash = 0;
        T* value = nullptr;  // null marks an empty slot
    };

    std::size_t mask() const { return mask_; }

    // Byte equality; up to sixteen bytes (most names) with two overlapping
    // loads a side in place of a call to memcmp.
    static bool same(String8 const& a, String8 const& b) {
        std::size_t const n = a.size();
        if (n != b.size()) return false;
        char const* p = a.charPtr();
        char const* q = b.charPtr();
        if (n > 16 || n < 4) return a == b;
        if (n >= 8)
            return load<std::uint64_t>(p) == load<std::uint64_t>(q) &&
                   load<std::uint64_t>(p + n - 8) == load<std::uint64_t>(q + n - 8);
        return load<std::uint32_t>(p) == load<std::uint32_t>(q) &&
               load<std::uint32_t>(p + n - 4) == load<std::uint32_t>(q + n - 4);
    }
    template <class Word>
    static Word load(char const* p) {
        Word w;
        __builtin_memcpy(&w, p, sizeof w);
        return w;
    }

    Slot* slotOf(String8 const& name, std::size_t h) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (!s.value) return nullptr;
            if (s.hash == h && same(s.key, name)) return &s;
        }
    }

    void place(Slot slot) {
        std::size_t i = slot.hash & mask();
        while (slots_[i].value) i = (i + 1) & mask();
        slots_[i] = std::move(slot);
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (Slot& s : old)
            if (s.value) place(std::move(s));
    }

    std::vector<Slot> slots_;  // a power of two in size, or empty
    std::size_t mask_ = 0;     // slots_.size() - 1, kept to spare a division by sizeof(Slot)
    std::size_t size_ = 0;
};

} // namespace Kiv
