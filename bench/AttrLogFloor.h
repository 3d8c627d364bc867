// bench::AttrLogFloorOut and bench::AttrLogFloorIn: the floor of the
// attribute-log record figures, the cheapest honest way to write and read
// the same bytes through the same kind of call. Like Kiv::NboAttrLog::Out
// and In, they live in a shared library of their own and are called out of
// line; a record is one call, which stores every value fixed-width and
// big-endian straight into the queue (no record assembled apart) or reads
// it back. They produce and accept exactly the records of the attribute log
// (Kiv/Connection.h): reading checks the opening token, that the whole
// record is there, the closing token and every read against the record's
// length; strings are read in place (a view into the input's buffer, valid
// until the next arrival). No side state: no entity ids, capacity or reactors.
//
//   bench::AttrLogFloorOut out;
//   out.boolRecordIs({eid, 6, false, 1, 0, false}, true);
//   ... out.data(), out.size() ...; out.sent();
#pragma once

#include "BenchExport.h"

#include <cstddef>
#include <cstdint>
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

class HWSB820_BENCH_EXPORT AttrLogFloorOut {
public:
    AttrLogFloorOut();
    void boolRecordIs(AttrLogFloorHeader const& h, bool v);
    void gpoCreationIs(AttrLogFloorGpo const& g);

    std::uint8_t const* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    void sent() { size_ = 0; }

private:
    std::uint8_t* room(std::size_t n);
    std::vector<std::uint8_t> bytes_;   // capacity only; size_ is the fill
    std::size_t size_ = 0;
};

class HWSB820_BENCH_EXPORT AttrLogFloorIn {
public:
    void arrived(void const* data, std::size_t size);
    // Each reads the next record; false when it is not whole yet or is
    // not of that form. Lost framing throws.
    bool boolRecord(AttrLogFloorHeader& h, bool& v);
    bool gpoCreation(AttrLogFloorHeader& h, AttrLogFloorGpo& g);

private:
    // The next record's payload: its start and length, once it is all there.
    std::uint8_t const* payload(AttrLogFloorHeader& h, std::size_t& length);
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;   // first byte of the next record
};

} // namespace bench
