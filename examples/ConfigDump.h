// configDump: a configuration's whole tree as text, one line per entity and
// attribute, members of each collection sorted by key, so that two trees
// with the same content (a source and its replica) give the same text
// whatever order their collections iterate in. References to other entities
// are shown by name ("-" for none).
//
//   if (configDump(*source) != configDump(*replica)) ...
#pragma once

#include <HwSb820>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace ConfigDumpDetail {

// Tests the pointer before reading the name, so an unset reference still fills its place in the
// line.
template <class E>
std::string nameOf(Kiv::Ptr<E> const& e) {
    return e ? e->name().str() : "-";
}

// Sorts whole lines as text. Lines of one collection share their opening word, so the key after it
// decides first, character by character: a gpo named "a10" comes before "a2". The order is not
// numeric, but it is the same for equal content. The vector is taken by value, so callers can move
// theirs in.
inline void sortedInto(std::ostringstream& os, std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    for (std::string const& l : lines) os << l << '\n';
}

} // namespace ConfigDumpDetail

// Writes its sections in a fixed order: the configuration's own attributes, ham, gpos, LED blocks,
// temperature sensors, fan controller. An unset ham or fan controller, or an empty collection,
// adds no line at all.
inline std::string configDump(Hardware::Sb820::Sb820Config const& config) {
    namespace Sb820 = Hardware::Sb820;
    using ConfigDumpDetail::nameOf;
    std::ostringstream os;
    os << "Sb820Config " << config.name() << '\n'
       << "  opMode " << Sb820::stringValue(config.opMode()) << '\n'
       << "  configReady " << (config.configReady() ? "true" : "false") << '\n';
    if (Kiv::Ptr<Fru::PciHam> ham = config.ham())
        os << "  ham " << ham->name() << ": offset " << ham->offset() << ", size " << ham->size() << ", file "
           << ham->filename() << ", device " << ham->deviceName() << ", status " << ham->pciDeviceStatusDirName()
           << ", PCI " << Inventory::valueToStrep(ham->address()) << ", id " << Inventory::valueToStrep(ham->pciId())
           << ", terminate " << (ham->terminateOnHardwareRemoval() ? "true" : "false") << '\n';
    // Lines are gathered first and written only once sorted, because streaming them inside the
    // loop would expose the collection's iteration order.
    std::vector<std::string> lines;
    for (auto i = config.gpoIterConst(); i.ptr(); ++i) {
        Sb820::Sb820Gpo const& g = *i;
        std::ostringstream l;
        l << "  gpo " << g.name() << ": " << Sb820::stringValue(g.direction()) << ' '
          << Sb820::stringValue(g.polarity()) << ", ham " << nameOf(g.ham()) << ", offset " << g.offset();
        lines.push_back(l.str());
    }
    ConfigDumpDetail::sortedInto(os, std::move(lines));
    // A moved-from vector has unspecified contents, so it is emptied before reuse; otherwise gpo
    // lines could turn up again among the LED blocks.
    lines = {};
    for (auto i = config.ledBlockIterConst(); i.ptr(); ++i) {
        Sb820::LedBlock const& b = *i;
        std::ostringstream l;
        l << "  ledBlock " << b.name() << ": red " << b.redOffset() << ", green " << b.greenOffset() << ", led "
          << nameOf(b.ledConfig());
        lines.push_back(l.str());
    }
    ConfigDumpDetail::sortedInto(os, std::move(lines));
    lines = {};
    for (auto i = config.tempSensorIterConst(); i.ptr(); ++i) {
        Sb820::Sb820TempSensor const& s = *i;
        std::ostringstream l;
        // The input's text leads the line because it is the collection's key; the sort therefore
        // follows that text, not the underlying value.
        l << "  tempSensor " << Sb820::stringValue(s.tempInput()) << ": local "
          << Hardware::valueToStrep(s.localId()) << ", global " << Hardware::valueToStrep(s.globalId())
          << ", config " << nameOf(s.tempSensorEnvConfig()) << ", status " << nameOf(s.tempSensorEnvStatus());
        lines.push_back(l.str());
    }
    ConfigDumpDetail::sortedInto(os, std::move(lines));
    // At most one fan controller exists per configuration, so its line goes straight to the output
    // without sorting.
    if (Kiv::Ptr<Sb820::FanController> fans = config.fanController())
        os << "  fanController " << fans->name() << ": ham " << nameOf(fans->ham()) << '\n';
    return os.str();
}
