// bench::AttrLogFloorOut and bench::AttrLogFloorIn: the floor of the
// attribute-log record figures, the cheapest honest way to write and read
// the same bytes. The library's record writers and readers are inline
// (Kiv/Connection.h, Kiv/NboAttrLog.h), so the floor is inline too, in the
// benchmark itself: a record is written fixed-width and big-endian straight
// into the queue through one pointer (no record assembled apart) and read
// back in place. They produce and accept exactly the records of the
// attribute log (Kiv/Connection.h): reading checks that the whole record is
// there, both tokens, and every read against the record's length; strings
// are read in place (a view into the input's buffer, valid until the next
// arrival). No side state: no entity ids, capacity or reactors.
//
//   bench::AttrLogFloorOut out;
//   out.boolRecordIs({eid, 6, false, 1, 0, false}, true);
//   ... out.data(), out.size() ...; out.sent();
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {

struct AttrLogFloorHeader {
    std::uint64_t entityId;
    std::int32_t attrId;
    bool firstFlag;
    std::uint32_t firstNumber;
    std::uint32_t secondNumber;
    bool secondFlag;
};

// A creation record of a parentless GPO: two type ids, then the
// constructor arguments, then the new entity's id.
struct AttrLogFloorGpo {
    std::string_view type;
    std::string_view base;
    std::string_view name;
    std::int32_t direction;
    std::uint64_t ham;
    std::uint32_t offset;
    std::int32_t polarity;
    std::uint64_t entityId;
};

namespace floorBytes {

inline constexpr std::size_t headerSize = 22;
inline constexpr std::size_t lengthSize = 4;
inline constexpr std::size_t overhead = headerSize + lengthSize + 2;
inline constexpr std::uint8_t openToken = 1;
inline constexpr std::uint8_t closeToken = 3;
inline constexpr std::uint8_t sectionMark = 0xFE;

inline void store32(std::uint8_t* p, std::uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline void store64(std::uint8_t* p, std::uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}
inline std::uint32_t load32(std::uint8_t const* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline std::uint64_t load64(std::uint8_t const* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Header, payload length and the opening token; returns the payload's start.
inline std::uint8_t* headed(std::uint8_t* p, AttrLogFloorHeader const& h, std::size_t length) {
    store64(p, h.entityId);
    store32(p + 8, static_cast<std::uint32_t>(h.attrId));
    p[12] = h.firstFlag ? 1 : 0;
    store32(p + 13, h.firstNumber);
    store32(p + 17, h.secondNumber);
    p[21] = h.secondFlag ? 1 : 0;
    store32(p + headerSize, static_cast<std::uint32_t>(length));
    p[headerSize + lengthSize] = openToken;
    return p + headerSize + lengthSize + 1;
}

inline std::uint8_t* stringAt(std::uint8_t* p, std::string_view s) {
    store32(p, static_cast<std::uint32_t>(s.size()));
    std::memcpy(p + 4, s.data(), s.size());
    return p + 4 + s.size();
}

inline std::uint8_t* sectionAt(std::uint8_t* p, std::uint8_t s) {
    p[0] = sectionMark;
    p[1] = s;
    return p + 2;
}

// A bounds-checked reader over one payload.
struct Reader {
    std::uint8_t const* p;
    std::uint8_t const* end;
    bool ok = true;
    std::uint8_t const* take(std::size_t n) {
        if (static_cast<std::size_t>(end - p) < n) {
            ok = false;
            return nullptr;
        }
        std::uint8_t const* at = p;
        p += n;
        return at;
    }
    std::uint32_t u32() {
        std::uint8_t const* at = take(4);
        return at ? load32(at) : 0;
    }
    std::uint64_t u64() {
        std::uint8_t const* at = take(8);
        return at ? load64(at) : 0;
    }
    std::string_view string() {
        std::uint32_t const n = u32();
        std::uint8_t const* at = take(n);
        return at ? std::string_view(reinterpret_cast<char const*>(at), n) : std::string_view();
    }
    void section(std::uint8_t s) {
        std::uint8_t const* at = take(2);
        ok = ok && at[0] == sectionMark && at[1] == s;
    }
};

} // namespace floorBytes

class AttrLogFloorOut {
public:
    AttrLogFloorOut() : bytes_(4096) {}

    void boolRecordIs(AttrLogFloorHeader const& h, bool v) {
        std::uint8_t* p = floorBytes::headed(room(floorBytes::overhead + 1), h, 1);
        p[0] = v ? 1 : 0;
        p[1] = floorBytes::closeToken;
    }

    void gpoCreationIs(AttrLogFloorGpo const& g) {
        std::size_t const length =
            2 + 4 + g.type.size() + 4 + g.base.size() + 2 + 4 + g.name.size() + 4 + 8 + 4 + 4 + 2 + 8;
        std::uint8_t* p = floorBytes::headed(room(floorBytes::overhead + length), {1, 136, true, 0, 0, false}, length);
        p = floorBytes::sectionAt(p, 1);
        p = floorBytes::stringAt(p, g.type);
        p = floorBytes::stringAt(p, g.base);
        p = floorBytes::sectionAt(p, 3);
        p = floorBytes::stringAt(p, g.name);
        floorBytes::store32(p, static_cast<std::uint32_t>(g.direction));
        floorBytes::store64(p + 4, g.ham);
        floorBytes::store32(p + 12, g.offset);
        floorBytes::store32(p + 16, static_cast<std::uint32_t>(g.polarity));
        p = floorBytes::sectionAt(p + 20, 4);
        floorBytes::store64(p, g.entityId);
        p[8] = floorBytes::closeToken;
    }

    std::uint8_t const* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    void sent() { size_ = 0; }

private:
    std::uint8_t* room(std::size_t n) {
        if (size_ + n > bytes_.size()) [[unlikely]] bytes_.resize(2 * (size_ + n));
        std::uint8_t* p = bytes_.data() + size_;
        size_ += n;
        return p;
    }
    std::vector<std::uint8_t> bytes_;   // capacity only; size_ is the fill
    std::size_t size_ = 0;
};

class AttrLogFloorIn {
public:
    void arrived(void const* data, std::size_t size) {
        if (start_ == buffer_.size()) {
            buffer_.clear();
            start_ = 0;
        }
        auto const* p = static_cast<std::uint8_t const*>(data);
        buffer_.insert(buffer_.end(), p, p + size);
    }
    // Each reads the next record; false when it is not whole yet or is
    // not of that form. Lost framing throws.
    bool boolRecord(AttrLogFloorHeader& h, bool& v) {
        std::size_t length = 0;
        std::uint8_t const* p = payload(h, length);
        if (!p || length < 1) return false;
        v = p[0] != 0;
        return true;
    }
    bool gpoCreation(AttrLogFloorHeader& h, AttrLogFloorGpo& g) {
        std::size_t length = 0;
        std::uint8_t const* p = payload(h, length);
        if (!p) return false;
        floorBytes::Reader r{p, p + length};
        r.section(1);
        g.type = r.string();
        g.base = r.string();
        r.section(3);
        g.name = r.string();
        g.direction = static_cast<std::int32_t>(r.u32());
        g.ham = r.u64();
        g.offset = r.u32();
        g.polarity = static_cast<std::int32_t>(r.u32());
        r.section(4);
        g.entityId = r.u64();
        return r.ok;
    }

private:
    // The next record's payload: its start and length, once it is all there.
    std::uint8_t const* payload(AttrLogFloorHeader& h, std::size_t& length) {
        using namespace floorBytes;
        std::size_t const avail = buffer_.size() - start_;
        if (avail < overhead - 1) return nullptr;
        std::uint8_t const* p = buffer_.data() + start_;
        if (p[headerSize + lengthSize] != openToken) [[unlikely]] throw std::runtime_error("lost framing");
        length = load32(p + headerSize);
        if (avail < overhead + length) return nullptr;
        if (p[headerSize + lengthSize + 1 + length] != closeToken) [[unlikely]] throw std::runtime_error("lost framing");
        h.entityId = load64(p);
        h.attrId = static_cast<std::int32_t>(load32(p + 8));
        h.firstFlag = p[12] != 0;
        h.firstNumber = load32(p + 13);
        h.secondNumber = load32(p + 17);
        h.secondFlag = p[21] != 0;
        start_ += overhead + length;
        return p + headerSize + lengthSize + 1;
    }
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;   // first byte of the next record
};

} // namespace bench
