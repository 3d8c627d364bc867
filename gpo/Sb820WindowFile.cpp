/*
 * Opens a chip's window file and hands out pin drivers and raw control bytes from it. The
 * constructor builds the configuration and attaches the mapping, which pinDriver and pinByte both
 * then reach through config_.
 */
#include "gpo/Sb820WindowFile.h"

#include <Fru/FileHamImpl.h>
#include <Fru/PciResourceFile.h>

#include <Kiv/Exception.h>
#include <Kiv/Format.h>

namespace Hardware::Sb820 {
namespace {

void checkHeld(std::uint32_t offset) {
    // Offset 0xff passes; 0x100 would land at byte 0x200, just past the window.
    if (!Sb820PinRegister::holds(offset))
        Kiv::throwRangeException(Kiv::format("pin offset 0x%x is outside the GPIO block (0x00..0x%x)", offset,
                                             unsigned(Sb820PinRegister::blockSize - 1)));
}

} // namespace

Sb820WindowFile::Sb820WindowFile(Kiv::String8 const& path) : config_(sb820ConfigFactory("sb820")) {
    Fru::PciResourceFile const pci = Fru::PciResourceFile::of(path);
    Kiv::Ptr<Fru::PciHam> window = config_->hamIs("sb820", 0, Sb820PinRegister::windowSize, path, "sb820",
                                                  pci.deviceDir, pci.address, pci.pciId, false);
    Fru::FileHamImpl::attachedTo(*window);
}

Sb820WindowFile::~Sb820WindowFile() = default;

Kiv::Name Sb820WindowFile::gpoName(std::uint32_t offset) { return Kiv::format("pin%02x", offset); }

Kiv::Ptr<Sb820GpoImpl> Sb820WindowFile::pinDriver(std::uint32_t offset, Direction direction, Polarity polarity) {
    checkHeld(offset);
    Kiv::Name const name = gpoName(offset);
    Kiv::Ptr<Fru::Ham> const window = config_->ham();
    Kiv::Ptr<Sb820Gpo> gpo = config_->gpo(name);
    // A GPO with another direction or polarity is removed first, so gpoIs below makes one with the
    // requested values.
    if (gpo && (gpo->direction() != direction || gpo->polarity() != polarity)) config_->gpoDel(name);
    gpo = config_->gpoIs(name, direction, window, offset, polarity);
    gpo->doMakeImpl();
    // The cast is unchecked and relies on doMakeImpl having installed an Sb820GpoImpl.
    return Kiv::Ptr<Sb820GpoImpl>(static_cast<Sb820GpoImpl*>(gpo->impl().ptr()));
}

std::uint8_t Sb820WindowFile::pinByte(std::uint32_t offset) const {
    checkHeld(offset);
    std::uint8_t byte = 0;
    // Reads through the chip's whole window, so offset 9 becomes byte 0x109.
    config_->ham()->hamImpl()->read8(Sb820PinRegister::byteAt(offset), byte);
    return byte;
}

} // namespace Hardware::Sb820
