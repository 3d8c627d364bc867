// Fru::PciResourceFile: what the path of a window file says about the PCI
// function behind it.
//
// The kernel serves each memory resource of a PCI function as a file
// resource<N> in the function's folder, /sys/bus/pci/devices/<address>
// (address as domain:bus:device.function, "0000:00:14.0"). For such a path
// the function's folder, its address (from the folder's name) and its ids
// (from the folder's vendor and device files, 0 when they cannot be read)
// are known. Any other path names a plain window file: no folder, address
// 0000:00:00.0, id 0000:0000.
//
// Reads at most the two id files; opens nothing else and never the window.
//
//   Fru::PciResourceFile f = Fru::PciResourceFile::of("/sys/bus/pci/devices/0000:00:14.0/resource0");
//   f.deviceDir;   // "/sys/bus/pci/devices/0000:00:14.0"
//   f.address;     // 0000:00:14.0
//   f.pciId;       // 1002:4385, from .../vendor and .../device
#pragma once

#include <Fru/Export.h>

#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/String8.h>

namespace Fru {

struct FRU_EXPORT PciResourceFile {
    // The function's folder, or empty for a plain window file.
    Kiv::String8 deviceDir;
    Inventory::PciAddress address;
    Inventory::PciId pciId;

    bool isPciResource() const { return !deviceDir.empty(); }

    static PciResourceFile of(Kiv::String8 const& path);
};

} // namespace Fru
