// The plain entities of the environment and LED libraries. Their
// destructors are defined here so that their type information lives in this
// library, which dynamic_cast across libraries relies on.
#include <Environment/Cooling/FanConfig.h>
#include <Environment/Cooling/FanStatus.h>
#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Hardware/Led/LedConfig.h>

#include <utility>

namespace Environment::Temperature {
TempSensorConfig::TempSensorConfig(Kiv::Name name) : Kiv::Entity(std::move(name)) {}
TempSensorConfig::~TempSensorConfig() = default;
TempSensorStatus::TempSensorStatus(Kiv::Name name) : Kiv::Entity(std::move(name)) {}
TempSensorStatus::~TempSensorStatus() = default;
} // namespace Environment::Temperature

namespace Environment::Cooling {
FanConfig::FanConfig(Kiv::Name name) : Kiv::Entity(std::move(name)) {}
FanConfig::~FanConfig() = default;
FanStatus::FanStatus(Kiv::Name name) : Kiv::Entity(std::move(name)) {}
FanStatus::~FanStatus() = default;
} // namespace Environment::Cooling

namespace Hardware::Led {
LedConfig::LedConfig(Kiv::Name name) : Kiv::Entity(std::move(name)) {}
LedConfig::~LedConfig() = default;
} // namespace Hardware::Led
