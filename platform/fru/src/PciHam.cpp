#include <Fru/PciHam.h>

namespace Fru {

PciHam::PciHam(Kiv::Name name, std::uint32_t offset, std::uint32_t size, Kiv::String8 filename,
               Kiv::Name deviceName, Kiv::String8 pciDeviceStatusDirName, Inventory::PciAddress const& address,
               Inventory::PciId pciId, bool terminateOnHardwareRemoval)
    : Ham(std::move(name), pciResourceHam, nullptr, offset, size, std::move(filename)),
      deviceName_(std::move(deviceName)), pciDeviceStatusDirName_(std::move(pciDeviceStatusDirName)),
      address_(address), pciId_(pciId), terminateOnHardwareRemoval_(terminateOnHardwareRemoval) {}

PciHam::~PciHam() = default;

Kiv::String8 PciHam::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Ham::attributeString(id); });
}

} // namespace Fru
