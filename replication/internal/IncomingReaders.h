// The receiving side's readers of values that a record can carry out of
// range: enumerations and the fan controller's identifiers.
//
// An enumeration arrives as a 32-bit number. A sender of a newer library may
// know enumerators that this one does not, so a number out of range is not a
// fault of the record: it is counted on the stream's demultiplexer
// (unknownEnumsInc) and kept as the raw number. Where a raw number would be
// unsafe (a collection key), the caller converts with the instance function
// itself and lets the range exception out.
//
// The fan identifiers arrive as bytes and are validated by their own types,
// whose range exceptions pass to the caller.
//
//   OperationalMode m = enumFromLog(*in, demux.ptr(), OperationalModeInstance);
#pragma once

#include <Kiv/Exception.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>

namespace Hardware::Sb820 {

// Exception id the enumeration conversions are expected to raise.
inline constexpr Kiv::ExceptionId enumRangeExceptionId = 12;

template <class E>
E enumFromLog(Kiv::NboAttrLog::In& in, Kiv::NboAttrLog::Demuxer* demux, E (*instance)(unsigned int)) {
    std::uint32_t const raw = in.nextU32();
    Kiv::Expect expect(enumRangeExceptionId);
    try {
        return instance(raw);
    } catch (Kiv::RangeException const&) {
        if (demux) demux->unknownEnumsInc(1);
        return static_cast<E>(raw);
    }
}

} // namespace Hardware::Sb820
