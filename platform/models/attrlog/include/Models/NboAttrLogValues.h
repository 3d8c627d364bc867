// Attribute-log encodings of the sibling libraries' plain values, in network
// byte order (operator<< on a Kiv::NboAttrLog::Out writes; next... on a
// Kiv::NboAttrLog::In reads, bounded by the current record like every read):
//   Hardware::SensorId      1 byte
//   Inventory::PciAddress   domain u16, bus u8, device u8, function u8
//   Inventory::PciId        vendor u16, device u16
//
//   out << Hardware::SensorId(3) << Inventory::PciId(0x1002, 0x4385);
//   Hardware::SensorId s = Hardware::nextSensorId(*in);
#pragma once

#include <Hardware/SensorId.h>
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/NboAttrLog.h>
#include <Models/Export.h>

namespace Hardware {
MODELS_EXPORT Kiv::NboAttrLog::Out& operator<<(Kiv::NboAttrLog::Out& out, SensorId const& id);
MODELS_EXPORT SensorId nextSensorId(Kiv::NboAttrLog::In& in);
} // namespace Hardware

namespace Inventory {
MODELS_EXPORT Kiv::NboAttrLog::Out& operator<<(Kiv::NboAttrLog::Out& out, PciAddress const& address);
MODELS_EXPORT Kiv::NboAttrLog::Out& operator<<(Kiv::NboAttrLog::Out& out, PciId const& id);
MODELS_EXPORT PciAddress nextPciAddress(Kiv::NboAttrLog::In& in);
MODELS_EXPORT PciId nextPciId(Kiv::NboAttrLog::In& in);
} // namespace Inventory
