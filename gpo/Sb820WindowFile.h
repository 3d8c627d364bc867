// Hardware::Sb820::Sb820WindowFile: an SB820 reached through a window file,
// as the program that owns the chip reaches it: a configuration whose
// window maps the file, and pin drivers made by the GPOs' own doMakeImpl.
//
// The file is the chip's PCI resource file
// (/sys/bus/pci/devices/<address>/resource<N>, served by the kernel through
// mmap only and to root only) or any regular file of at least
// Sb820PinRegister::windowSize (0x200) bytes that stands for one.
//
// Guarantees:
//   - opening writes nothing: it makes the configuration "sb820", gives it
//     the window "sb820" (the file, the PCI function the path names, see
//     Fru::PciResourceFile, and windowSize bytes from offset 0), maps those
//     bytes and attaches them (Fru::FileHamImpl::attachedTo, hardware
//     present);
//   - pinDriver configures the GPO "pin<offset, two hex digits>" with the
//     direction and polarity asked for and makes its driver with
//     doMakeImpl, which programs the pin's output-enable bit (bit 5) from
//     the direction and leaves every other bit as it was: asking for an
//     input turns the pin's output driver off, asking for an output turns
//     it on at the level the byte already holds. Asked again with the same
//     values it makes a new driver for the same GPO; with others it
//     replaces the GPO;
//   - pinByte reads the control byte once (decode it with
//     Sb820PinRegister::decoded); it changes nothing.
//
// Errors: the mapping's Kiv::Exception naming the path and the system's
// reason (a missing, unreadable, non-regular or too short file);
// Kiv::RangeException naming the offset for one of 0x100 or more; a byte
// access the window refuses (the file truncated under the mapping) raises
// its Kiv::RangeException naming the window and the file.
//
// Ownership: holds the configuration, which holds the window, the GPOs and
// (through them) their drivers. The drivers handed out stay valid while
// the object lives, and longer if the caller keeps them.
//
//   Hardware::Sb820::Sb820WindowFile chip("/sys/bus/pci/devices/0000:00:14.0/resource0");
//   chip.pinDriver(5, output, activeHi)->doSet();          // byte 0x105: bit 5 clear, bit 6 set
//   auto reset = chip.pinDriver(8, input, activeLo);
//   reset->doRead();                                        // reset->lastReadState(): bit 7 clear
//   bool high = Sb820PinRegister::decoded(chip.pinByte(9)).inputHigh;
//
// WARNING: single-threaded, like the configuration it holds.
#pragma once

#include "entities/Sb820Config.h"
#include "gpo/Sb820GpoImpl.h"
#include "gpo/Sb820PinRegister.h"
#include "values/Direction.h"
#include "values/Export.h"
#include "values/Polarity.h"

#include <Fru/PciHam.h>

#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstdint>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820WindowFile {
public:
    explicit Sb820WindowFile(Kiv::String8 const& path);
    ~Sb820WindowFile();
    Sb820WindowFile(Sb820WindowFile const&) = delete;
    Sb820WindowFile& operator=(Sb820WindowFile const&) = delete;

    Kiv::Ptr<Sb820Config> config() const { return config_; }
    Kiv::Ptr<Fru::PciHam> window() const { return config_->ham(); }

    // The name of the GPO pinDriver configures for the pin at offset: "pin05".
    static Kiv::Name gpoName(std::uint32_t offset);

    // The driver of the pin at offset, made by doMakeImpl as described above.
    Kiv::Ptr<Sb820GpoImpl> pinDriver(std::uint32_t offset, Direction direction, Polarity polarity);
    // The control byte of the pin at offset, read once; changes nothing.
    std::uint8_t pinByte(std::uint32_t offset) const;

private:
    Kiv::Ptr<Sb820Config> config_;
};

} // namespace Hardware::Sb820
