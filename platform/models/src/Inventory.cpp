/*
 * Writes PCI addresses and ids as fixed-width hexadecimal text, which the stream operators reuse.
 */
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/Format.h>

#include <ostream>

namespace Inventory {

Kiv::String8 valueToStrep(PciAddress const& a) {
    return Kiv::format("%04x:%02x:%02x.%x", a.domain(), a.bus(), a.device(), a.function());
}
// The digits are formatted before streaming, so std::hex or std::dec on os does not alter them.
std::ostream& operator<<(std::ostream& os, PciAddress const& a) { return os << valueToStrep(a); }

Kiv::String8 valueToStrep(PciId const& id) { return Kiv::format("%04x:%04x", id.vendor(), id.device()); }
std::ostream& operator<<(std::ostream& os, PciId const& id) { return os << valueToStrep(id); }

} // namespace Inventory
