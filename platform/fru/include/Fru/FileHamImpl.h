// Fru::FileHamImpl: register bytes mapped from a file with mmap (shared,
// read and write). On a machine with the chip the file is the PCI resource
// file (/sys/bus/pci/devices/<address>/resource<N>); in tests a plain file.
//
// A window is a regular file (a PCI resource file is one); anything else is
// refused, since a device or pipe mapped here would not be the window.
//
// Opened explicitly by the owner of the hardware, never by configuration.
// The constructor maps size bytes of the file from fileOffset on and closes
// the descriptor (the mapping stays); it refuses, with Kiv::Exception and
// the system's error text, a file it cannot open or map, and a file shorter
// than the window. The mapping is removed on destruction, and not before:
// views of this window reach the bytes directly while they hold it.
//
// Every byte written is a store into the shared mapping, so it is in the
// file (and on the device) at once; changes made to the file by others are
// seen by the next read.
//
// A file truncated below the window while mapped does not kill the process:
// the access that meets the missing bytes (through this window or a view of
// it) is refused with Kiv::RangeException naming the window and the file,
// writes nothing, and every later access to the window and its views is
// refused too. The window stays lost even if the file grows back.
//
// attachedTo(window) is what the owner of the hardware does with a window
// configured on a file (a root Ham or PciHam naming the file, its offset and
// size): it maps those bytes, attaches them and reports the hardware there.
//
//   Kiv::Ptr<Fru::PciHam> w = config->hamIs("sb820", 0, 0x200, path, ...);
//   Fru::FileHamImpl::attachedTo(*w);    // w->hamImpl() now serves the file
//
// WARNING: that rescue is a process-wide SIGBUS handler installed with the
// first file window; it passes every other SIGBUS on to the action in place
// before it. A program that installs its own SIGBUS handler after the first
// file window must pass on the signals it does not handle in the same way,
// or a truncated window file kills the process again.
#pragma once

#include <Fru/Export.h>
#include <Fru/Ham.h>
#include <Fru/HamImpl.h>

#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstddef>
#include <cstdint>

namespace Fru {

struct GuardedMapping;

class FRU_EXPORT FileHamImpl : public HamImpl {
public:
    FileHamImpl(Kiv::Name name, Kiv::String8 path, std::uint32_t size, std::uint64_t fileOffset = 0);
    ~FileHamImpl() override;

    // Maps window.filename() from window.offset() for window.size() bytes
    // (refused as the constructor refuses), attaches the mapping to window
    // (hamImplIs) and reports the hardware present. Returns the mapping,
    // which the window now holds.
    static Kiv::Ptr<FileHamImpl> attachedTo(Ham& window);

    Kiv::String8 const& path() const { return path_; }
    std::uint64_t fileOffset() const { return fileOffset_; }

    Kiv::String8 lossCause() const override;

protected:
    bool bytesTaken() const override;

private:
    Kiv::String8 path_;
    std::uint64_t fileOffset_;
    void* mapping_ = nullptr;   // page-aligned start of the mapping
    std::size_t mappingSize_ = 0;
    GuardedMapping* guard_ = nullptr;
};

} // namespace Fru
