// Inventory::PciAddress: where a PCI function sits (domain:bus:device.function).
// A plain value: compared, printed and streamed whole.
#pragma once

#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>
#include <Models/Export.h>

#include <cstdint>
#include <iosfwd>

namespace Inventory {

class MODELS_EXPORT PciAddress {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    constexpr PciAddress() = default;
    constexpr PciAddress(std::uint16_t domain, std::uint8_t bus, std::uint8_t device, std::uint8_t function)
        : domain_(domain), bus_(bus), device_(device), function_(function) {}

    constexpr std::uint16_t domain() const { return domain_; }
    constexpr std::uint8_t bus() const { return bus_; }
    constexpr std::uint8_t device() const { return device_; }
    constexpr std::uint8_t function() const { return function_; }

    friend constexpr bool operator==(PciAddress const&, PciAddress const&) = default;

private:
    std::uint16_t domain_ = 0;
    std::uint8_t bus_ = 0;
    std::uint8_t device_ = 0;
    std::uint8_t function_ = 0;
};

// "0000:00:14.0", the form the kernel uses in /sys/bus/pci/devices.
MODELS_EXPORT Kiv::String8 valueToStrep(PciAddress const& address);
MODELS_EXPORT std::ostream& operator<<(std::ostream& os, PciAddress const& address);

} // namespace Inventory
