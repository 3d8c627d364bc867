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
// The entry of a call that applies a record: IncomingEntry sets option bit
// 4 for the call when the record is of the adapter's own stream (no input
// given), refuses a second such call while it is set, and refuses a write
// from a read-only remote that cannot be made writable.
//
//   OperationalMode m = enumFromLog(*in, demux.ptr(), OperationalModeInstance);
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/StreamAdapter.h>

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

class IncomingEntry {
public:
    static constexpr unsigned activeBit = 4;
    static constexpr unsigned readOnlyProxyBit = 3;

    IncomingEntry(Kiv::StreamAdapter& sa, Kiv::AttributeId id, Kiv::Ptr<Kiv::NboAttrLog::In> const& input,
                  char const* function)
        : sa_(sa), in_(input ? input : sa.pairedIn()), asked_(static_cast<bool>(input)) {
        if (!in_ || asked_) return;
        if (sa.kiv_bitSet().test(activeBit))
            Kiv::throwInternalException("entity reactor is already active", "HwSb820", __LINE__, function);
        activeIs(true);
        set_ = true;
        if (sa.kiv_bitSet().test(readOnlyProxyBit) && !sa.readOnlyRemoteOk(id) && !sa.convertedToWritable(false)) {
            // A throwing constructor runs no destructor: clear bit 4 here, or
            // every later record for this adapter is refused as re-entry.
            activeIs(false);
            set_ = false;
            Kiv::Entity const* e = sa.kivNotifierEntity();
            Kiv::throwInternalException("write-update from readonly proxy: " + (e ? e->fullName() : Kiv::String8()),
                                        "HwSb820", __LINE__, function);
        }
    }
    ~IncomingEntry() {
        if (set_) activeIs(false);
    }
    IncomingEntry(IncomingEntry const&) = delete;
    IncomingEntry& operator=(IncomingEntry const&) = delete;

    // The input to read, or null: nothing to apply.
    Kiv::NboAttrLog::In* in() const { return in_.ptr(); }
    // Another stream asks: answer with the current value, apply nothing.
    bool asked() const { return asked_; }

private:
    void activeIs(bool on) {
        Kiv::PtrInterface::NotifieeConst::Kiv_BitSet b = sa_.kiv_bitSet();
        b.set(activeBit, on);
        sa_.kiv_bitSetIs(b);
    }
    Kiv::StreamAdapter& sa_;
    Kiv::Ptr<Kiv::NboAttrLog::In> in_;
    bool asked_;
    bool set_ = false;
};

} // namespace Hardware::Sb820
