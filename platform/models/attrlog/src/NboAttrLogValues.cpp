/*
 * Writes and reads sensor ids, PCI addresses and PCI ids as plain fields of an attribute log
 * stream. Each writer has a reader that must take the same widths in the same order, since neither
 * side marks or checks the fields.
 */
#include <Models/NboAttrLogValues.h>

namespace Hardware {

Kiv::NboAttrLog::Out& operator<<(Kiv::NboAttrLog::Out& out, SensorId const& id) {
    out.u8Is(id.value());
    return out;
}

SensorId nextSensorId(Kiv::NboAttrLog::In& in) { return SensorId(in.nextU8()); }

} // namespace Hardware

namespace Inventory {

// One 16-bit field, then three 8-bit ones; nextPciAddress mirrors this.
Kiv::NboAttrLog::Out& operator<<(Kiv::NboAttrLog::Out& out, PciAddress const& address) {
    out.u16Is(address.domain());
    out.u8Is(address.bus());
    out.u8Is(address.device());
    out.u8Is(address.function());
    return out;
}

Kiv::NboAttrLog::Out& operator<<(Kiv::NboAttrLog::Out& out, PciId const& id) {
    out.u16Is(id.vendor());
    out.u16Is(id.device());
    return out;
}

PciAddress nextPciAddress(Kiv::NboAttrLog::In& in) {
    // One read per statement: the order of the fields is the order on the wire.
    std::uint16_t const domain = in.nextU16();
    std::uint8_t const bus = in.nextU8();
    std::uint8_t const device = in.nextU8();
    std::uint8_t const function = in.nextU8();
    return PciAddress(domain, bus, device, function);
}

PciId nextPciId(Kiv::NboAttrLog::In& in) {
    // Both halves are 16 bits wide, so swapped reads would still compile and exchange vendor and
    // device.
    std::uint16_t const vendor = in.nextU16();
    std::uint16_t const device = in.nextU16();
    return PciId(vendor, device);
}

} // namespace Inventory
