// Kiv::IdIndex<T>: a FlatIndex (Kiv/FlatIndex.h, which says what it
// guarantees) from 32-bit ids to objects owned elsewhere: a type's
// attributes by id.
//
//   IdIndex<KivAttr> byId;
//   byId.assign(264, attr);
//   KivAttr* a = byId.find(264);  // null when absent
#pragma once

#include <Kiv/FlatIndex.h>

#include <cstddef>
#include <cstdint>

namespace Kiv {

struct IdKeys {
    // Ids of one type are small and close together: a multiply spreads them
    // over the bits that pick a slot.
    static std::size_t hash(std::uint32_t id) {
        return static_cast<std::size_t>((std::uint64_t{id} * 0x9e3779b97f4a7c15ull) >> 29);
    }
    static bool same(std::uint32_t a, std::uint32_t b) { return a == b; }
};

template <class T>
using IdIndex = FlatIndex<std::uint32_t, T, IdKeys>;

} // namespace Kiv
