// Inventory::PciId: a PCI function's vendor and device numbers.
// A plain value: compared, printed and streamed whole.
#pragma once

#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>
#include <Models/Export.h>

#include <cstdint>
#include <iosfwd>

namespace Inventory {

class MODELS_EXPORT PciId {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    constexpr PciId() = default;
    constexpr PciId(std::uint16_t vendor, std::uint16_t device) : vendor_(vendor), device_(device) {}

    constexpr std::uint16_t vendor() const { return vendor_; }
    constexpr std::uint16_t device() const { return device_; }

    friend constexpr bool operator==(PciId const&, PciId const&) = default;

private:
    std::uint16_t vendor_ = 0;
    std::uint16_t device_ = 0;
};

// "1002:4385": vendor and device in hexadecimal.
MODELS_EXPORT Kiv::String8 valueToStrep(PciId const& id);
MODELS_EXPORT std::ostream& operator<<(std::ostream& os, PciId const& id);

} // namespace Inventory
