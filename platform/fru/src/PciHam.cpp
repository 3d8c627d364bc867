/*
 * Keeps the PCI details of a register window and a list of stream adapters to tell when
 * zeroReferencesIs runs. The list holds plain pointers, so an adapter must take itself off before
 * it is destroyed.
 */
#include <Fru/PciHam.h>

#include <Kiv/Ptr.h>

#include <algorithm>
#include <vector>

namespace Fru {

// The base window is null, so Ham::resolve can serve only an implementation attached to this
// window.
PciHam::PciHam(Kiv::Name name, std::uint32_t offset, std::uint32_t size, Kiv::String8 filename,
               Kiv::Name deviceName, Kiv::String8 pciDeviceStatusDirName, Inventory::PciAddress const& address,
               Inventory::PciId pciId, bool terminateOnHardwareRemoval)
    : Ham(std::move(name), pciResourceHam, nullptr, offset, size, std::move(filename)),
      deviceName_(std::move(deviceName)), pciDeviceStatusDirName_(std::move(pciDeviceStatusDirName)),
      address_(address), pciId_(pciId), terminateOnHardwareRemoval_(terminateOnHardwareRemoval) {}

PciHam::~PciHam() = default;

// Null and duplicates are ignored, so an adapter is told once.
void PciHam::streamAdapterIs(Kiv::PtrInterface::NotifieeConst* adapter) {
    if (adapter && std::find(streamAdapters_.begin(), streamAdapters_.end(), adapter) == streamAdapters_.end())
        streamAdapters_.push_back(adapter);
}

void PciHam::streamAdapterDel(Kiv::PtrInterface::NotifieeConst* adapter) {
    std::erase(streamAdapters_, adapter);
}

void PciHam::zeroReferencesIs(bool zero) {
    Ham::zeroReferencesIs(zero);
    // Each leaves its stream and forgets the window; the list goes first,
    // so that none of them unregisters from under the walk.
    std::vector<Kiv::PtrInterface::NotifieeConst*> const told = std::move(streamAdapters_);
    streamAdapters_.clear();
    for (Kiv::PtrInterface::NotifieeConst* adapter : told) {
        // Keeps the adapter alive through its own handler, even if that drops the last other
        // reference.
        auto const keep = Kiv::countedThis(adapter);
        adapter->onZeroReferences();
    }
}

Kiv::String8 PciHam::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Ham::attributeString(id); });
}

} // namespace Fru
