// Kiv::String8: an 8-bit text, and Kiv::Name, the text that names entities
// and keys collections. Both hold their bytes (they may contain any byte,
// NUL included) and compare byte by byte.
#pragma once

#include <Kiv/Export.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Kiv {

class KIV_EXPORT String8 {
public:
    // A position in a text, as the text readers advance it. Never owns.
    class IteratorConst {
    public:
        IteratorConst() = default;
        IteratorConst(char const* data, std::size_t index) : data_(data), index_(index) {}
        char operator*() const { return data_[index_]; }
        IteratorConst& operator++() { ++index_; return *this; }
        IteratorConst operator++(int) { IteratorConst t = *this; ++index_; return t; }
        IteratorConst& operator+=(std::size_t n) { index_ += n; return *this; }
        std::size_t index() const { return index_; }
        char const* ptr() const { return data_ + index_; }
        friend bool operator==(IteratorConst const& a, IteratorConst const& b) { return a.index_ == b.index_; }
        friend auto operator<=>(IteratorConst const& a, IteratorConst const& b) { return a.index_ <=> b.index_; }
    private:
        char const* data_ = nullptr;
        std::size_t index_ = 0;
    };

    String8() = default;
    String8(char const* text) : s_(text ? text : "") {}
    String8(char const* text, std::size_t length) : s_(text, length) {}
    String8(std::string text) : s_(std::move(text)) {}
    String8(std::string_view text) : s_(text) {}

    char const* charPtr() const { return s_.c_str(); }
    std::size_t size() const { return s_.size(); }
    bool empty() const { return s_.empty(); }
    std::string const& str() const { return s_; }
    std::string_view view() const { return s_; }
    IteratorConst begin() const { return {s_.data(), 0}; }
    IteratorConst end() const { return {s_.data(), s_.size()}; }

    String8& operator+=(String8 const& o) { s_ += o.s_; return *this; }
    friend String8 operator+(String8 a, String8 const& b) { a.s_ += b.s_; return a; }
    friend String8 operator+(String8 a, char const* b) { if (b) a.s_ += b; return a; }
    friend String8 operator+(char const* a, String8 const& b) { return String8(std::string(a ? a : "") + b.s_); }

    friend bool operator==(String8 const& a, String8 const& b) {
        std::size_t const n = a.s_.size();
        return n == b.s_.size() && sameBytes(a.s_.data(), b.s_.data(), n);
    }
    friend bool operator==(String8 const& a, char const* b) { return a.s_ == (b ? b : ""); }
    friend std::strong_ordering operator<=>(String8 const& a, String8 const& b) { return a.s_.compare(b.s_) <=> 0; }

private:
    // Equal bytes, inline for texts of up to 16 bytes (names, keys: a call
    // into the C++ runtime cost more than the comparing), with fixed-size
    // loads only; longer ones through memcmp.
    static bool sameBytes(char const* a, char const* b, std::size_t n) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        if (n >= 8) return ((load64(a) ^ load64(b)) | (load64(a + n - 8) ^ load64(b + n - 8))) == 0;
        if (n >= 4) return ((load32(a) ^ load32(b)) | (load32(a + n - 4) ^ load32(b + n - 4))) == 0;
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    static std::uint64_t load64(char const* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static std::uint32_t load32(char const* p) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }

    std::string s_;
};

class KIV_EXPORT Name : public String8 {
public:
    using String8::String8;
    Name() = default;
    Name(String8 const& s) : String8(s) {}
};

// The framework's string hash (32-bit FNV-1a over the bytes). Four bytes a
// step: the loop's own counting then costs a quarter of what it did per byte.
inline std::uint32_t stringHash(std::string_view s) {
    constexpr std::uint32_t prime = 16777619u;
    std::uint32_t h = 2166136261u;
    auto const* p = reinterpret_cast<unsigned char const*>(s.data());
    std::size_t n = s.size();
    for (; n >= 4; p += 4, n -= 4) {
        h = (h ^ p[0]) * prime;
        h = (h ^ p[1]) * prime;
        h = (h ^ p[2]) * prime;
        h = (h ^ p[3]) * prime;
    }
    for (; n != 0; ++p, --n) h = (h ^ *p) * prime;
    return h;
}
inline std::uint32_t hashOf(String8 const& s) { return stringHash(s.view()); }

// The hash of lookup tables whose order nobody sees (the type registry's
// indexes): eight bytes at a time, each word folded in with a multiply and
// a shift, all inline (a registry name is a few words, so a call into the
// C++ runtime's byte hash cost more than the hashing). Keyed collections
// use stringHash, whose order is part of their behaviour.
// Deliberately not noexcept: the standard library's hash tables then keep
// each node's hash, so that a lookup walking a bucket compares stored
// hashes instead of hashing every key it passes.
struct TextIndexHash {
    std::size_t operator()(String8 const& s) const { return (*this)(s.view()); }
    std::size_t operator()(std::string_view s) const {
        char const* p = s.data();
        std::size_t n = s.size();
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
        for (; n > 8; p += 8, n -= 8) h = fold(h, load64(p));
        return static_cast<std::size_t>(fold(h, word(p, n)));
    }

private:
    // One to eight bytes as one word, with fixed-size loads only (which
    // compile to plain moves); short texts read overlapping halves.
    static std::uint64_t word(char const* p, std::size_t n) {
        if (n >= 4) return (std::uint64_t{load32(p)} << 32) | load32(p + n - 4);
        if (n == 0) return 0;
        auto const byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        return (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1);
    }
    static std::uint64_t load64(char const* p) {
        std::uint64_t w;
        __builtin_memcpy(&w, p, 8);
        return w;
    }
    static std::uint32_t load32(char const* p) {
        std::uint32_t w;
        __builtin_memcpy(&w, p, 4);
        return w;
    }
    static std::uint64_t fold(std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        return h ^ (h >> 31);
    }
};

KIV_EXPORT std::ostream& operator<<(std::ostream& os, String8 const& s);

// The text with every control character (below 0x20, and 0x7F) written as
// \n, \r, \t or \xNN (two lower-case hex digits); every other byte as it
// is. For texts that name things in output meant for one line (trace lines,
// error messages): a name received from a peer cannot forge a line. The
// quoted text form (valueToStrep) uses the same escapes, and its reader
// reads them back.
KIV_EXPORT String8 printableText(std::string_view text);
inline bool isControlCharacter(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
// Appends the escape of one control character to `out`.
KIV_EXPORT void controlCharacterEscaped(std::string& out, char c);

} // namespace Kiv

template <>
struct std::hash<Kiv::String8> {
    std::size_t operator()(Kiv::String8 const& s) const noexcept { return Kiv::hashOf(s); }
};
template <>
struct std::hash<Kiv::Name> {
    std::size_t operator()(Kiv::Name const& s) const noexcept { return Kiv::hashOf(s); }
};
