// The descriptors of the sibling model libraries' types, each made from its
// class's attribute table. All are made when this library is loaded, so
// that attribute types named by text resolve from the start.
#include <Environment/Cooling/FanConfig.h>
#include <Environment/Cooling/FanStatus.h>
#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Hardware/FanController/ControllerConfig.h>
#include <Hardware/FanController/Fan.h>
#include <Hardware/FanController/FanId.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>
#include <Hardware/TempSensor/RemoteDiodeConfig.h>
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/PlatformType.h>
#include <Kiv/ValueGenericIf.h>
#include <Units/Celsius.h>

using Kiv::KivType;
using Kiv::platformType;
using Kiv::TypeKind;

namespace {
// A named entity without attributes of its own.
template <class T>
KivType* plainEntity(char const* shortName, char const* qualifiedName) {
    return platformType<T>({shortName, qualifiedName, TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), {}});
}
template <class T>
KivType* valueType(char const* shortName, char const* qualifiedName) {
    KivType* type = platformType<T>({shortName, qualifiedName, TypeKind::value, nullptr, nullptr, {}});
    Kiv::valueGenericIfMakersIs<T>(type);   // arguments and keys of generic requests
    return type;
}
} // namespace

namespace Hardware::FanController {
KivType* ControllerConfig::_fwkType() {
    static KivType* const type = platformType<ControllerConfig>({"ControllerConfig",
        "Hardware::FanController::ControllerConfig", TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
    return type;
}
KivType* Fan::_fwkType() {
    static KivType* const type = plainEntity<Fan>("Fan", "Hardware::FanController::Fan");
    return type;
}
KivType* FanId::_fwkType() {
    static KivType* const type = valueType<FanId>("FanId", "Hardware::FanController::FanId");
    return type;
}
} // namespace Hardware::FanController

namespace Hardware::TempSensor {
KivType* RemoteDiodeConfig::_fwkType() {
    static KivType* const type = platformType<RemoteDiodeConfig>({"RemoteDiodeConfig",
        "Hardware::TempSensor::RemoteDiodeConfig", TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
    return type;
}
} // namespace Hardware::TempSensor

namespace Hardware::Led {
KivType* LedConfig::_fwkType() {
    static KivType* const type = plainEntity<LedConfig>("LedConfig", "Hardware::Led::LedConfig");
    return type;
}
} // namespace Hardware::Led

namespace Hardware {
KivType* SensorId::_fwkType() {
    static KivType* const type = valueType<SensorId>("SensorId", "Hardware::SensorId");
    return type;
}
} // namespace Hardware

namespace Environment::Temperature {
KivType* TempSensorConfig::_fwkType() {
    static KivType* const type =
        plainEntity<TempSensorConfig>("TempSensorConfig", "Environment::Temperature::TempSensorConfig");
    return type;
}
KivType* TempSensorStatus::_fwkType() {
    static KivType* const type =
        plainEntity<TempSensorStatus>("TempSensorStatus", "Environment::Temperature::TempSensorStatus");
    return type;
}
} // namespace Environment::Temperature

namespace Environment::Cooling {
KivType* FanConfig::_fwkType() {
    static KivType* const type = plainEntity<FanConfig>("FanConfig", "Environment::Cooling::FanConfig");
    return type;
}
KivType* FanStatus::_fwkType() {
    static KivType* const type = plainEntity<FanStatus>("FanStatus", "Environment::Cooling::FanStatus");
    return type;
}
} // namespace Environment::Cooling

namespace Inventory {
KivType* PciAddress::_fwkType() {
    static KivType* const type = valueType<PciAddress>("PciAddress", "Inventory::PciAddress");
    return type;
}
KivType* PciId::_fwkType() {
    static KivType* const type = valueType<PciId>("PciId", "Inventory::PciId");
    return type;
}
} // namespace Inventory

namespace Units {
KivType* Celsius::_fwkType() {
    static KivType* const type = valueType<Celsius>("Celsius", "Units::Celsius");
    return type;
}
} // namespace Units

namespace {
struct ModelTypesLoaded {
    ModelTypesLoaded() {
        Hardware::FanController::ControllerConfig::_fwkType();
        Hardware::FanController::Fan::_fwkType();
        Hardware::FanController::FanId::_fwkType();
        Hardware::TempSensor::RemoteDiodeConfig::_fwkType();
        Hardware::Led::LedConfig::_fwkType();
        Hardware::SensorId::_fwkType();
        Environment::Temperature::TempSensorConfig::_fwkType();
        Environment::Temperature::TempSensorStatus::_fwkType();
        Environment::Cooling::FanConfig::_fwkType();
        Environment::Cooling::FanStatus::_fwkType();
        Inventory::PciAddress::_fwkType();
        Inventory::PciId::_fwkType();
        Units::Celsius::_fwkType();
    }
} const modelTypesLoaded;
} // namespace
