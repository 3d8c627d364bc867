// TestSupport::Sb820Sim and Sb820SimBuilder: an SB820 configuration on a
// simulated chip, with its GPOs' drivers made by doMakeImpl, in one
// expression (in the spirit of libgpiod's gpiosim chip builder).
//
// build() makes a SimulatedChip of the kind and size asked for, writes the
// pin bytes given, sets the chip's hardwarePresent, makes a Sb820Config
// "sb820" whose window "sb820" is served by the chip, configures each GPO in
// it (gpoIs) and, unless withoutDrivers() was asked, calls doMakeImpl on
// each in the order given. The drivers are therefore made, wired and
// programmed exactly as in service, whatever doMakeImpl does. A recorded
// chip forgets the accesses made while building, so a test sees only its
// own.
//
//   TestSupport::Sb820Sim sim = TestSupport::Sb820SimBuilder()
//                                   .window(TestSupport::WindowKind::recorded)
//                                   .gpo("fan0", output, activeLo, 5)
//                                   .build();
//   sim.pinByteIs(5, 0xFF);
//   sim.driver("fan0")->doSet();
//   EXPECT_EQ(sim.pinByte(5), 0xBF);
//
// Ownership: the simulation owns its chip and its configuration, which owns
// the GPOs (and they their drivers); dropping the simulation frees them
// unless a test still holds them. Movable, not copyable.
#pragma once

#include "support/SimulatedChip.h"

#include "entities/Sb820Config.h"
#include "gpo/Sb820Gpo.h"
#include "gpo/Sb820GpoImpl.h"

#include <Fru/PciHam.h>

#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace TestSupport {

class Sb820Sim {
public:
    Sb820Sim(Sb820Sim&&) = default;
    Sb820Sim& operator=(Sb820Sim&&) = default;
    ~Sb820Sim();

    SimulatedChip& chip() const { return *chip_; }
    Kiv::Ptr<Hardware::Sb820::Sb820Config> config() const { return config_; }
    // The configuration's window, served by the chip.
    Kiv::Ptr<Fru::PciHam> window() const { return config_->ham(); }

    // The configured GPO of that name, and its published driver (null when
    // there is none).
    Kiv::Ptr<Hardware::Sb820::Sb820Gpo> gpo(Kiv::Name const& name) const;
    Kiv::Ptr<Hardware::Sb820::Sb820GpoImpl> driver(Kiv::Name const& name) const;
    // A driver of the GPO's name made by hand with the direction and
    // polarity given, on a pin window like the one doMakeImpl gave the
    // GPO's driver: for values doMakeImpl refuses to make a driver with. It
    // has no reactor and is not published.
    Kiv::Ptr<Hardware::Sb820::Sb820GpoImpl> driverLike(Kiv::Name const& name, Hardware::Sb820::Direction direction,
                                                       Hardware::Sb820::Polarity polarity) const;

    // The chip's view, as in SimulatedChip.
    std::uint8_t pinByte(std::uint32_t gpoOffset) const { return chip_->pinByte(gpoOffset); }
    void pinByteIs(std::uint32_t gpoOffset, std::uint8_t value) const { chip_->pinByteIs(gpoOffset, value); }
    std::vector<HamAccess> const& accesses() const { return chip_->accesses(); }

private:
    friend class Sb820SimBuilder;
    Sb820Sim() = default;

    std::unique_ptr<SimulatedChip> chip_;
    Kiv::Ptr<Hardware::Sb820::Sb820Config> config_;
};

class Sb820SimBuilder {
public:
    // Memory (the default), file or recorded; SimulatedChip::size bytes
    // unless told otherwise.
    Sb820SimBuilder& window(WindowKind kind) {
        kind_ = kind;
        return *this;
    }
    Sb820SimBuilder& windowSize(std::uint32_t bytes) {
        bytes_ = bytes;
        return *this;
    }
    // Written into the chip before any driver is made.
    Sb820SimBuilder& pinByte(std::uint32_t gpoOffset, std::uint8_t value) {
        pinBytes_.emplace_back(gpoOffset, value);
        return *this;
    }
    // The chip's hardwarePresent before any driver is made (false unless set).
    Sb820SimBuilder& hardwarePresent(bool present) {
        hardwarePresent_ = present;
        return *this;
    }
    Sb820SimBuilder& gpo(Kiv::Name name, Hardware::Sb820::Direction direction, Hardware::Sb820::Polarity polarity,
                         unsigned int offset) {
        gpos_.push_back({std::move(name), direction, polarity, offset});
        return *this;
    }
    // Configure the GPOs but leave doMakeImpl to the test.
    Sb820SimBuilder& withoutDrivers() {
        makeDrivers_ = false;
        return *this;
    }

    // Errors of doMakeImpl pass through.
    Sb820Sim build() const;

private:
    struct Gpo {
        Kiv::Name name;
        Hardware::Sb820::Direction direction;
        Hardware::Sb820::Polarity polarity;
        unsigned int offset;
    };

    WindowKind kind_ = WindowKind::memory;
    std::uint32_t bytes_ = SimulatedChip::size;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> pinBytes_;
    bool hardwarePresent_ = false;
    std::vector<Gpo> gpos_;
    bool makeDrivers_ = true;
};

} // namespace TestSupport
