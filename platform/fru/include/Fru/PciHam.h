// Fru::PciHam: the register window of a PCI function (a root Fru::Ham of
// kind pciResourceHam), as configuration.
//
// Besides the window (offset and size in the resource, the resource file)
// it names the device and where the kernel reports its status, its address
// and identity, and whether a process using it must stop when the hardware
// goes away. Like every Ham, creating one opens nothing: the process that
// owns the hardware maps the resource and attaches it:
//
//   Kiv::Ptr<Fru::PciHam> w(new Fru::PciHam("sb820", 0, 4096,
//       "/sys/bus/pci/devices/0000:00:14.0/resource0", "sb820",
//       "/sys/bus/pci/devices/0000:00:14.0", {0, 0, 0x14, 0}, {0x1002, 0x4385}, false));
//   w->hamImplIs(Kiv::Ptr<Fru::HamImpl>(
//       new Fru::FileHamImpl(w->name(), w->filename(), w->size(), w->offset())));
#pragma once

#include <Fru/Export.h>
#include <Fru/Ham.h>

#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <vector>

namespace Fru {

class FRU_EXPORT PciHam : public Ham {
public:
    // Defined by HwSb820::FruAttrLog (<Fru/PciHamKivNboAttrLogSa.h>).
    class KivNboAttrLogSa;

    struct AttrId : Ham::AttrId {
        static constexpr Kiv::AttributeId deviceName = 263;
        static constexpr Kiv::AttributeId pciDeviceStatusDirName = 264;
        static constexpr Kiv::AttributeId address = 265;
        static constexpr Kiv::AttributeId pciId = 266;
        static constexpr Kiv::AttributeId terminateOnHardwareRemoval = 267;
    };
    // After the rows of Ham.
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::deviceName, "deviceName", Kiv::AttrKind::ctorValue, "Kiv::Name"},
        {AttrId::pciDeviceStatusDirName, "pciDeviceStatusDirName", Kiv::AttrKind::ctorValue, "Kiv::String"},
        {AttrId::address, "address", Kiv::AttrKind::ctorValue, "Inventory::PciAddress"},
        {AttrId::pciId, "pciId", Kiv::AttrKind::ctorValue, "Inventory::PciId"},
        {AttrId::terminateOnHardwareRemoval, "terminateOnHardwareRemoval", Kiv::AttrKind::ctorValue,
         "Kiv::Builtin<bool>"},
    };
    // Defined by HwSb820::FruRegistry.
    static Kiv::KivType* _fwkType();

    PciHam(Kiv::Name name, std::uint32_t offset, std::uint32_t size, Kiv::String8 filename, Kiv::Name deviceName,
           Kiv::String8 pciDeviceStatusDirName, Inventory::PciAddress const& address, Inventory::PciId pciId,
           bool terminateOnHardwareRemoval);
    ~PciHam() override;

    Kiv::Name const& deviceName() const { return deviceName_; }
    Kiv::String8 const& pciDeviceStatusDirName() const { return pciDeviceStatusDirName_; }
    Inventory::PciAddress const& address() const { return address_; }
    Inventory::PciId pciId() const { return pciId_; }
    bool terminateOnHardwareRemoval() const { return terminateOnHardwareRemoval_; }

    Kiv::String8 attributeString(Kiv::AttributeId id) const override;

    // The window announces nothing, yet its state adapters (one a stream)
    // keep its address bound on their streams: each is told when the
    // window's last reference goes (onZeroReferences), so that none stays
    // bound to a window that is gone. Kept by the adapters themselves.
    void streamAdapterIs(Kiv::PtrInterface::NotifieeConst* adapter);
    void streamAdapterDel(Kiv::PtrInterface::NotifieeConst* adapter);

protected:
    void zeroReferencesIs(bool zero) override;

private:
    std::vector<Kiv::PtrInterface::NotifieeConst*> streamAdapters_;
    Kiv::Name deviceName_;
    Kiv::String8 pciDeviceStatusDirName_;
    Inventory::PciAddress address_;
    Inventory::PciId pciId_;
    bool terminateOnHardwareRemoval_;
};

} // namespace Fru
