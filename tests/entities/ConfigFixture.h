// A configuration with its PCI window (made before any observer was bound,
// so the log starts empty), one recording observer "A" registered, and the
// values the tests build members from.
#pragma once

#include "Observers.h"

#include "entities/Sb820Config.h"

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Hardware/Led/LedConfig.h>

#include <gtest/gtest.h>

namespace Sb820Test {

using namespace Hardware::Sb820;

inline Kiv::Ptr<Fru::PciHam> chipWindow(Sb820Config& config, unsigned int size = 4096) {
    return config.hamIs("sb820", 0, size, "/sys/bus/pci/devices/0000:00:14.0/resource0", "sb820",
                        "/sys/bus/pci/devices/0000:00:14.0", Inventory::PciAddress(0, 0, 0x14, 0),
                        Inventory::PciId(0x1002, 0x4385), false);
}

class ConfigTest : public ::testing::Test {
protected:
    Kiv::Ptr<ConfigRecorder> recorder(char const* tag) {
        return watching(Kiv::Ptr<ConfigRecorder>(new ConfigRecorder(log, tag)), config);
    }

    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Kiv::Ptr<Fru::Ham> window = chipWindow(*config);
    EventLog log;
    Kiv::Ptr<ConfigRecorder> a = recorder("A");

    Kiv::Ptr<Hardware::Led::LedConfig> ledConfig{new Hardware::Led::LedConfig("power")};
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> envConfig{
        new Environment::Temperature::TempSensorConfig("cpu")};
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> envStatus{
        new Environment::Temperature::TempSensorStatus("cpu")};
};

} // namespace Sb820Test
