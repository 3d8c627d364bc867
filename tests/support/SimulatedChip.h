// TestSupport::SimulatedChip: a simulated SB820 register window for tests,
// in the spirit of libgpiod's gpiosim.
//
// A chip is a number of register bytes (SimulatedChip::size, 4 KiB, unless
// given), all 0 at first, served by a real Fru implementation:
//   Backing::memory  a Fru::MemoryHamImpl;
//   Backing::file    a Fru::FileHamImpl mapping a temporary file, which the
//                    chip creates and removes when it goes.
// byte() and byteIs() reach the bytes without the code under test: the
// memory chip through its storage, the file chip through the file itself
// (pread/pwrite), so a test checks what really landed in the register.
// With Access::recorded, the implementation handed out records every
// read8/write8 made through it (see accesses()); views of its window then
// forward each access to it instead of addressing the bytes directly.
// A table of cases runs on the three WindowKinds: memory and file, both
// addressed directly as in service, and recorded (memory, recording).
//
// The chip's hardwarePresent starts false, as every Fru::HamImpl does.
//
// The chip is a plain test object (on the stack is fine); the window and
// implementation it hands out are counted objects and may outlive it. To
// test the library on a chip, Sb820Sim (Sb820Sim.h) builds a configuration
// around one.
//
//   TestSupport::SimulatedChip chip(TestSupport::WindowKind::file);
//   chip.pinByteIs(5, 0x40);                        // byte 0x105, in the file
//   auto gpo = Kiv::Ptr<Sb820Gpo>(new Sb820Gpo("fan0", output, chip.ham(), 5, activeLo));
//   gpo->doMakeImpl();
//   EXPECT_EQ(chip.pinByte(5), 0x40);               // bit 5 cleared, bit 6 kept
#pragma once

#include "gpo/Sb820PinRegister.h"

#include <Fru/HamImpl.h>
#include <Fru/PciHam.h>

#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace TestSupport {

// One access made through a recording implementation.
struct HamAccess {
    enum Kind { read, write };
    Kind kind;
    std::uint32_t offset;
    std::uint8_t value;   // the byte read or written
    friend bool operator==(HamAccess const&, HamAccess const&) = default;
};
void PrintTo(HamAccess const& access, std::ostream* os);

// What a table of cases runs on.
enum class WindowKind { memory, file, recorded };
inline constexpr WindowKind windowKinds[] = {WindowKind::memory, WindowKind::file, WindowKind::recorded};
// For test names: "memory", "file", "recorded".
char const* windowKindName(WindowKind kind);
void PrintTo(WindowKind kind, std::ostream* os);

class SimulatedChip {
public:
    enum class Backing { memory, file };
    enum class Access { direct, recorded };

    // The number of bytes of a chip unless told otherwise.
    static constexpr std::uint32_t size = 4096;

    explicit SimulatedChip(WindowKind kind = WindowKind::memory, std::uint32_t bytes = size,
                           Kiv::Name name = "sb820");
    explicit SimulatedChip(Backing backing, Access access = Access::direct, Kiv::Name name = "sb820",
                           std::uint32_t bytes = size);
    ~SimulatedChip();
    SimulatedChip(SimulatedChip const&) = delete;
    SimulatedChip& operator=(SimulatedChip const&) = delete;

    Backing backing() const { return backing_; }
    std::uint32_t bytes() const { return bytes_; }
    // The temporary file of a file chip; empty for a memory chip.
    std::string const& path() const { return path_; }

    // The chip's window: a root Fru::PciHam with the implementation attached.
    Kiv::Ptr<Fru::PciHam> ham() const { return ham_; }
    // The implementation, to attach to a window made elsewhere (for example
    // the one a configuration makes): window->hamImplIs(chip.hamImpl()).
    Kiv::Ptr<Fru::HamImpl> hamImpl() const { return impl_; }

    std::uint8_t byte(std::uint32_t offset) const;
    void byteIs(std::uint32_t offset, std::uint8_t value);
    // The control byte of the GPO at that offset (Sb820PinRegister::byteAt).
    std::uint8_t pinByte(std::uint32_t gpoOffset) const {
        return byte(Hardware::Sb820::Sb820PinRegister::byteAt(gpoOffset));
    }
    void pinByteIs(std::uint32_t gpoOffset, std::uint8_t value) {
        byteIs(Hardware::Sb820::Sb820PinRegister::byteAt(gpoOffset), value);
    }

    // With Access::recorded: the accesses made through hamImpl() so far.
    std::vector<HamAccess> const& accesses() const;
    void accessesClear();

private:
    class Recorder;

    Backing backing_;
    std::uint32_t bytes_;
    std::string path_;
    int fd_ = -1;
    Kiv::Ptr<Fru::HamImpl> backingImpl_;   // memory or file
    Kiv::Ptr<Recorder> recorder_;          // in front of it when recorded
    Kiv::Ptr<Fru::HamImpl> impl_;          // what is handed out
    Kiv::Ptr<Fru::PciHam> ham_;
};

// For test names: "memory", "file".
char const* backingName(SimulatedChip::Backing backing);
// For GoogleTest's printing of parameters.
void PrintTo(SimulatedChip::Backing backing, std::ostream* os);
void PrintTo(SimulatedChip::Access access, std::ostream* os);

} // namespace TestSupport
