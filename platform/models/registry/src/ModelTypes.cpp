// The descriptors of the sibling model libraries' types, each made from its
// class's attribute table. All are made when this library is loaded, so
// that attribute types named by text resolve from the start.
#include "ModelGenericIfs.h"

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
#include <Kiv/Exception.h>
#include <Kiv/PlatformType.h>
#include <Kiv/internal/LoadArena.h>
#include <Kiv/TextForms.h>
#include <Kiv/ValueGenericIf.h>
#include <Units/Celsius.h>

#include <cstddef>
#include <cstdint>
#include <string>

using Kiv::KivType;
using Kiv::platformType;
using Kiv::TypeKind;

namespace {
// A named entity without attributes of its own.
template <class T>
KIV_LOAD_TIME KivType* plainEntity(char const* shortName, char const* qualifiedName) {
    // The empty last field is where ControllerConfig and RemoteDiodeConfig pass their attrTable.
    // Calling Kiv::Entity::_fwkType() obtains the base descriptor before this one is built on it.
    return platformType<T>({shortName, qualifiedName, TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), {}});
}
// The reader is a template argument, so it is fixed at compile time for each T. A type that names
// none passes nullptr on to the makers.
template <class T, T (*read)(Kiv::String8 const&) = nullptr>
KIV_LOAD_TIME KivType* valueType(char const* shortName, char const* qualifiedName) {
    KivType* type = platformType<T>({shortName, qualifiedName, TypeKind::value, nullptr, nullptr, {}});
    Kiv::valueGenericIfMakersIs<T, read>(type);   // arguments and keys of generic requests
    return type;
}

// The readers of the texts valueToStrep writes, so that a tool can give
// these values as text (genericIfFromText). A text of another form is
// refused with Kiv::RangeException naming the type and the text.
[[noreturn]] void unreadable(char const* type, Kiv::String8 const& text) {
    Kiv::throwRangeException(Kiv::String8("cannot read ") + type + " from '" + text + "'");
}
// Exactly `digits` hexadecimal digits at text[at...].
unsigned hexField(Kiv::String8 const& text, std::size_t at, std::size_t digits, char const* type) {
    // The caller must have checked the length first, since the characters are indexed without a
    // test here. Callers ask for at most four digits, so the result is at most 0xFFFF and fits
    // their casts.
    unsigned v = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        char const c = text.str()[i];
        // Both letter cases are accepted, although valueToStrep writes lower case. Anything else
        // becomes -1, so signs, blanks and a 0x prefix are refused.
        int const d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) unreadable(type, text);
        // Each digit shifts the earlier ones up by four bits: "14" gives 1, then 1 * 16 + 4 = 20.
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}
// "0000:00:14.0"
Inventory::PciAddress readPciAddress(Kiv::String8 const& text) {
    char const* const type = "Inventory::PciAddress";
    std::string const& s = text.str();
    // The size test comes first so that the separator tests and the fixed offsets 0, 5, 8 and 11
    // below stay inside the text.
    if (s.size() != 12 || s[4] != ':' || s[7] != ':' || s[10] != '.') unreadable(type, text);
    unsigned const function = hexField(text, 11, 1, type);
    // A PCI function number has three bits, so one hexadecimal digit can say more than is valid:
    // "0000:00:14.7" is read, "0000:00:14.8" is refused.
    if (function > 7) unreadable(type, text);
    return Inventory::PciAddress(static_cast<std::uint16_t>(hexField(text, 0, 4, type)),
                                 static_cast<std::uint8_t>(hexField(text, 5, 2, type)),
                                 static_cast<std::uint8_t>(hexField(text, 8, 2, type)),
                                 static_cast<std::uint8_t>(function));
}
// "1002:4385"
Inventory::PciId readPciId(Kiv::String8 const& text) {
    char const* const type = "Inventory::PciId";
    // Four digits, a colon and four digits make nine characters, so the fields start at 0 and 5.
    // For "1002:4385" they give vendor 0x1002 and device 0x4385.
    if (text.size() != 9 || text.str()[4] != ':') unreadable(type, text);
    return Inventory::PciId(static_cast<std::uint16_t>(hexField(text, 0, 4, type)),
                            static_cast<std::uint16_t>(hexField(text, 5, 4, type)));
}
// A decimal number of at most `max`.
unsigned readSmall(Kiv::String8 const& text, unsigned max, char const* type) {
    // Read into a wide type so that the limit is tested before narrowing. Where unsigned has 32
    // bits, 4294967297 would otherwise be cut to 1 and pass.
    unsigned long long v = 0;
    try {
        v = Kiv::strepToValue<unsigned long long>(text);
    } catch (Kiv::RangeException const&) {
        // Replaces the parser's exception with one that names the type being read, so text that is
        // no number and a number above the limit are reported alike.
        unreadable(type, text);
    }
    if (v > max) unreadable(type, text);
    return static_cast<unsigned>(v);
}
Hardware::SensorId readSensorId(Kiv::String8 const& text) {
    // The limit equals the range of std::uint8_t, so the cast loses nothing: "255" is accepted and
    // "256" is refused.
    return Hardware::SensorId(static_cast<std::uint8_t>(readSmall(text, 0xFF, "Hardware::SensorId")));
}
Hardware::FanController::FanId readFanId(Kiv::String8 const& text) {
    // The limit comes from FanId itself, so a change of FanId::max carries over to the texts
    // accepted here.
    return Hardware::FanController::FanId(readSmall(text, Hardware::FanController::FanId::max, "Hardware::FanController::FanId"));
}
} // namespace

namespace Hardware::FanController {
// The descriptor is built on the first call, and later calls return the same pointer. Being a
// function-local static, it is ready for a caller that runs before modelTypesLoaded is
// constructed.
KIV_LOAD_TIME KivType* ControllerConfig::_fwkType() {
    static KivType* const type = [] {
        KivType* t = platformType<ControllerConfig>({"ControllerConfig", "Hardware::FanController::ControllerConfig",
                                                     TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
        // Done inside the initialiser so that no caller can get the descriptor before its generic
        // interface maker is in place. The pointer t is handed over because calling _fwkType()
        // from here would re-enter the initialisation of the same static, which is undefined
        // behaviour.
        Hardware::internal::controllerConfigGenericIfIs(t);
        return t;
    }();
    return type;
}
KIV_LOAD_TIME KivType* Fan::_fwkType() {
    static KivType* const type = plainEntity<Fan>("Fan", "Hardware::FanController::Fan");
    return type;
}
KIV_LOAD_TIME KivType* FanId::_fwkType() {
    static KivType* const type = valueType<FanId, readFanId>("FanId", "Hardware::FanController::FanId");
    return type;
}
} // namespace Hardware::FanController

namespace Hardware::TempSensor {
KIV_LOAD_TIME KivType* RemoteDiodeConfig::_fwkType() {
    static KivType* const type = [] {
        KivType* t = platformType<RemoteDiodeConfig>({"RemoteDiodeConfig", "Hardware::TempSensor::RemoteDiodeConfig",
                                                      TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
        // As for ControllerConfig, the maker is attached before the static is set, and t is passed
        // to avoid re-entering this function.
        Hardware::internal::remoteDiodeConfigGenericIfIs(t);
        return t;
    }();
    return type;
}
} // namespace Hardware::TempSensor

namespace Hardware::Led {
KIV_LOAD_TIME KivType* LedConfig::_fwkType() {
    static KivType* const type = plainEntity<LedConfig>("LedConfig", "Hardware::Led::LedConfig");
    return type;
}
} // namespace Hardware::Led

namespace Hardware {
KIV_LOAD_TIME KivType* SensorId::_fwkType() {
    // The reader passed here is what lets a generic request give the id as decimal text.
    static KivType* const type = valueType<SensorId, readSensorId>("SensorId", "Hardware::SensorId");
    return type;
}
} // namespace Hardware

namespace Environment::Temperature {
KIV_LOAD_TIME KivType* TempSensorConfig::_fwkType() {
    static KivType* const type =
        plainEntity<TempSensorConfig>("TempSensorConfig", "Environment::Temperature::TempSensorConfig");
    return type;
}
KIV_LOAD_TIME KivType* TempSensorStatus::_fwkType() {
    static KivType* const type =
        plainEntity<TempSensorStatus>("TempSensorStatus", "Environment::Temperature::TempSensorStatus");
    return type;
}
} // namespace Environment::Temperature

namespace Environment::Cooling {
KIV_LOAD_TIME KivType* FanConfig::_fwkType() {
    static KivType* const type = plainEntity<FanConfig>("FanConfig", "Environment::Cooling::FanConfig");
    return type;
}
KIV_LOAD_TIME KivType* FanStatus::_fwkType() {
    static KivType* const type = plainEntity<FanStatus>("FanStatus", "Environment::Cooling::FanStatus");
    return type;
}
} // namespace Environment::Cooling

namespace Inventory {
KIV_LOAD_TIME KivType* PciAddress::_fwkType() {
    static KivType* const type = valueType<PciAddress, readPciAddress>("PciAddress", "Inventory::PciAddress");
    return type;
}
KIV_LOAD_TIME KivType* PciId::_fwkType() {
    static KivType* const type = valueType<PciId, readPciId>("PciId", "Inventory::PciId");
    return type;
}
} // namespace Inventory

namespace Units {
KIV_LOAD_TIME KivType* Celsius::_fwkType() {
    // The one value type here without a reader: the template's default nullptr goes to
    // valueGenericIfMakersIs.
    static KivType* const type = valueType<Celsius>("Celsius", "Units::Celsius");
    return type;
}
} // namespace Units

namespace {
// The constructor does its work as a side effect of initialising the constant at the end, which
// happens when the library is loaded. A new model type needs a call here as well as its own
// _fwkType(), or its descriptor is made only when something first asks for it.
struct ModelTypesLoaded {
    ModelTypesLoaded() {
        // Declared first and named so that it lives until the constructor ends and so spans all
        // the calls below; an unnamed temporary would be gone after its own statement.
        Kiv::internal::LoadingTypes const loading;
        // The returned pointers are dropped on purpose, since each function keeps its descriptor
        // in a static. A type already made by an earlier call is not made again.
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
