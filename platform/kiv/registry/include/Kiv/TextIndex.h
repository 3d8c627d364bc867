// Kiv::TextIndex<T>: a FlatIndex (Kiv/FlatIndex.h, which says what it
// guarantees) from texts to objects owned elsewhere: a type's attributes by
// name. Texts hash with TextIndexHash and compare byte by byte.
//
//   TextIndex<KivAttr> byName;
//   byName.assign("configReady", attr);
//   KivAttr* a = byName.find("configReady");  // null when absent
//   byName.erase("configReady");
#pragma once

#include <Kiv/FlatIndex.h>
#include <Kiv/String8.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Kiv {

struct TextKeys {
    static std::size_t hash(std::string_view text) { return TextIndexHash{}(text); }
    static std::size_t hash(String8 const& text) { return TextIndexHash{}(text); }

    static bool same(String8 const& a, String8 const& b) { return same(a.view(), b.view()); }
    static bool same(String8 const& a, std::string_view b) { return same(a.view(), b); }
    // Byte equality; up to sixteen bytes (most names) with two overlapping
    // loads a side in place of a call to memcmp.
    static bool same(std::string_view a, std::string_view b) {
        std::size_t const n = a.size();
        if (n != b.size()) return false;
        char const* p = a.data();
        char const* q = b.data();
        if (n > 16 || n < 4) return a == b;
        if (n >= 8)
            return load<std::uint64_t>(p) == load<std::uint64_t>(q) &&
                   load<std::uint64_t>(p + n - 8) == load<std::uint64_t>(q + n - 8);
        return load<std::uint32_t>(p) == load<std::uint32_t>(q) &&
               load<std::uint32_t>(p + n - 4) == load<std::uint32_t>(q + n - 4);
    }

private:
    template <class Word>
    static Word load(char const* p) {
        Word w;
        __builtin_memcpy(&w, p, sizeof w);
        return w;
    }
};

template <class T>
using TextIndex = FlatIndex<String8, T, TextKeys>;

} // namespace Kiv
