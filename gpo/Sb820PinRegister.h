// Hardware::Sb820::Sb820PinRegister: the layout of the SB820 GPIO block and
// of one pin's control byte, and the read-modify-write that changes one bit
// of it. The driver, doMakeImpl, the tests and the demo all read it here.
//
// The block is the 0x100 bytes from 0x100 in the chip's window; the GPO at
// offset N has its control byte at 0x100 + N:
//   bit 7 (inputState)   the pin's input state (1 = pin high)
//   bit 6 (outputValue)  the level driven (1 = high)
//   bit 5 (outputOff)    output enable, active low (1 = output driver off)
//   bits 4..0            not used by the library; written back as read
//
// Guarantees: bitIs reads the byte once and writes it back once with only
// the one bit changed (Fru::HamImpl::modify8); it asks the window for its
// implementation afresh for each read-modify-write, and skips the access
// (and the write) when there is none. A window too small for byte 0 refuses
// the read with its Kiv::RangeException, and then nothing is written.
//
// Cost: inline; one uncounted implementation look-up, one bounds check and
// two volatile accesses, no allocation.
//
//   std::uint32_t at = Sb820PinRegister::byteAt(5);                      // 0x105
//   Sb820PinRegister::bitIs(driver->ham().ptr(), Sb820PinRegister::outputValue, true);
//   Sb820PinRegister::Fields f = Sb820PinRegister::decoded(0xa0);        // input, low, high
//   std::string b = Sb820PinRegister::bitsText(0xa0);                      // "1010 0000"
//
// WARNING: the read and the write are two accesses; the caller must be the
// only writer of the byte between them.
#pragma once

#include "values/Direction.h"

#include <Fru/Ham.h>
#include <Fru/HamImpl.h>

#include <cstdint>
#include <string>

namespace Hardware::Sb820 {

struct Sb820PinRegister {
    // The GPIO block in the chip's window: one control byte per pin.
    static constexpr std::uint32_t base = 0x100;
    static constexpr std::uint32_t blockSize = 0x100;
    // The smallest window that holds the whole block.
    static constexpr std::uint32_t windowSize = base + blockSize;

    static constexpr std::uint8_t inputState = 0x80;
    static constexpr std::uint8_t outputValue = 0x40;
    static constexpr std::uint8_t outputOff = 0x20;

    // Whether a GPO offset names a byte of the block (and not some other
    // register of the chip).
    static constexpr bool holds(std::uint32_t gpoOffset) { return gpoOffset < blockSize; }
    // Where the control byte of the GPO at gpoOffset lies in the chip's window.
    static constexpr std::uint32_t byteAt(std::uint32_t gpoOffset) { return base + gpoOffset; }

    // What one control byte says, bit by bit.
    struct Fields {
        Direction direction;   // bit 5: set (output driver off) is an input
        bool levelHigh;        // bit 6: the level driven when an output
        bool inputHigh;        // bit 7: the level on the pin
        friend constexpr bool operator==(Fields const&, Fields const&) = default;
    };
    static constexpr Fields decoded(std::uint8_t byte) {
        return {byte & outputOff ? input : output, (byte & outputValue) != 0, (byte & inputState) != 0};
    }

    // A control byte in binary as the tools print it, bit 7 first and the
    // nibbles apart: 0xa0 is "1010 0000".
    static std::string bitsText(std::uint8_t byte) {
        std::string text;
        for (int bit = 7; bit >= 0; --bit) {
            text += (byte >> bit) & 1 ? '1' : '0';
            if (bit == 4) text += ' ';
        }
        return text;
    }

    // The byte to write back: the one read with only bit set or cleared.
    static constexpr std::uint8_t withBit(std::uint8_t read, std::uint8_t bit, bool set) {
        return set ? std::uint8_t(read | bit) : std::uint8_t(read & ~bit);
    }

    // Read-modify-write of one bit of byte 0 of pin, the pin's own window.
    // A null window, or one without an implementation, is left alone.
    static void bitIs(Fru::Ham const* pin, std::uint8_t bit, bool set) {
        Fru::HamImpl* impl = pin ? pin->hamImplRaw() : nullptr;
        if (impl) impl->modify8(0, std::uint8_t(~bit), set ? bit : std::uint8_t(0));
    }
};

} // namespace Hardware::Sb820
