// The registration of the library's types (registerTypes), the data it reads
// beyond the attribute tables, and the load-time initialisation: type nodes
// and the kept attribute descriptors.
#include "reflection/RegisterTypes.h"
#include "reflection/internal/TypeDefs.h"

#include "entities/FanController.h"
#include "entities/LedBlock.h"
#include "entities/Sb820Config.h"
#include "entities/Sb820TempSensor.h"
#include "gpo/GpoHamImplPresentReactor.h"
#include "gpo/Sb820Gpo.h"
#include "gpo/Sb820GpoImpl.h"
#include "values/Direction.h"
#include "values/LedOffset.h"
#include "values/OperationalMode.h"
#include "values/Polarity.h"
#include "values/Sb820TempInput.h"

#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>
#include <Hardware/FanController/ControllerConfig.h>
#include <Hardware/TempSensor/RemoteDiodeConfig.h>
#include <Kiv/Entity.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>
#include <Kiv/Ptr.h>
#include <Kiv/internal/LoadArena.h>

#include <algorithm>
#include <array>
#include <vector>

namespace Hardware::Sb820 {
namespace internal {
namespace {

using Kiv::TypeKind;

// Constructor parameters of the types; a collection or child of a type takes
// the same parameters as the type's constructor.
constexpr Param sb820GpoParams[] = {
    {"name", "Kiv::Name"}, {"direction", "Hardware::Sb820::Direction"}, {"ham", "Fru::Ham"},
    {"offset", "U32"}, {"polarity", "Hardware::Sb820::Polarity"},
};
constexpr Param reactorParams[] = {{"notifier", "Fru::HamImpl"}, {"gpoImpl", "Fru::GpoImpl"}};
constexpr Param sb820GpoImplParams[] = {
    {"name", "Kiv::Name"}, {"direction", "Hardware::Sb820::Direction"}, {"polarity", "Hardware::Sb820::Polarity"},
};
constexpr Param ledBlockParams[] = {
    {"name", "Kiv::Name"}, {"redOffset", "U32"}, {"greenOffset", "U32"}, {"ledConfig", "Hardware::Led::LedConfig"},
};
constexpr Param nameParams[] = {{"name", "Kiv::Name"}};
constexpr Param sb820TempSensorParams[] = {
    {"localId", "Hardware::SensorId"},
    {"globalId", "Hardware::SensorId"},
    {"tempSensorEnvConfig", "Environment::Temperature::TempSensorConfig"},
    {"tempSensorEnvStatus", "Environment::Temperature::TempSensorStatus"},
    {"tempInput", "Hardware::Sb820::Sb820TempInput"},
};

// The windows the driver and the configuration make: a Fru::Ham on a base
// window, and the chip's Fru::PciHam.
constexpr Param driverHamParams[] = {
    {"name", "Kiv::Name"}, {"kind", "Fru::HamType"}, {"base", "Fru::Ham"},
    {"offset", "U32"},     {"size", "U32"},          {"filename", "Kiv::String"},
};
constexpr Param pciHamParams[] = {
    {"name", "Kiv::Name"},
    {"offset", "U32"},
    {"size", "U32"},
    {"filename", "Kiv::String"},
    {"deviceName", "Kiv::Name"},
    {"pciDeviceStatusDirName", "Kiv::String"},
    {"address", "Inventory::PciAddress"},
    {"pciId", "Inventory::PciId"},
    {"terminateOnHardwareRemoval", "bool"},
};
constexpr Param hasNotificationActiveParams[] = {{"hasNotificationActiveIs", "bool"}};
constexpr Param doZombieParams[] = {{"on", "bool"}};

constexpr RowDetail reactorDetails[] = {
    {"hasNotificationActiveIs", hasNotificationActiveParams},
    {"kivDoZombieReactors", doZombieParams},
};
constexpr RowDetail sb820GpoImplDetails[] = {
    {"ham", driverHamParams},
    {"gpoHamImplPresentReactor", reactorParams},
};
constexpr RowDetail sb820ConfigDetails[] = {
    {"ham", pciHamParams},
    {"gpo", sb820GpoParams, "name", 0},
    {"ledBlock", ledBlockParams, "name", 0},
    {"tempSensor", sb820TempSensorParams, "tempInput", 4},
    {"fanController", nameParams},
};

constexpr std::uint32_t enumerationSize = 4;

} // namespace

constinit TypeDef const typeDefs[std::size(registeredTypes)] = {
    {&_fwkType_Direction, TypeKind::enumeration, enumerationSize, {}, directionAttrTable, {}, Kept::none},
    {&_fwkType_Polarity, TypeKind::enumeration, enumerationSize, {}, polarityAttrTable, {}, Kept::none},
    {&Sb820Gpo::_fwkType, TypeKind::entity, sizeof(Sb820Gpo), sb820GpoParams, Sb820Gpo::attrTable, {},
     Kept::ownRowsAndLog},
    {&GpoHamImplPresentReactor::_fwkType, TypeKind::plain, sizeof(GpoHamImplPresentReactor), reactorParams,
     GpoHamImplPresentReactor::attrTable, reactorDetails, Kept::ownRows},
    {&Sb820GpoImpl::_fwkType, TypeKind::entity, sizeof(Sb820GpoImpl), sb820GpoImplParams, Sb820GpoImpl::attrTable,
     sb820GpoImplDetails, Kept::ownRows},
    {&LedOffset::_fwkType, TypeKind::value, sizeof(LedOffset), {}, LedOffset::attrTable, {}, Kept::none},
    {&LedBlock::_fwkType, TypeKind::entity, sizeof(LedBlock), ledBlockParams, LedBlock::attrTable, {},
     Kept::ownRowsAndLog},
    {&FanController::_fwkType, TypeKind::entity, sizeof(FanController), nameParams, FanController::attrTable, {},
     Kept::ownRowsAndLog},
    {&_fwkType_Sb820TempInput, TypeKind::enumeration, enumerationSize, {}, sb820TempInputAttrTable, {}, Kept::none},
    {&Sb820TempSensor::_fwkType, TypeKind::entity, sizeof(Sb820TempSensor), sb820TempSensorParams,
     Sb820TempSensor::attrTable, {}, Kept::ownRowsAndLog},
    {&_fwkType_OperationalMode, TypeKind::enumeration, enumerationSize, {}, operationalModeAttrTable, {},
     Kept::none},
    {&Sb820Config::_fwkType, TypeKind::entity, sizeof(Sb820Config), nameParams, Sb820Config::attrTable,
     sb820ConfigDetails, Kept::ownRowsAndLog},
};

static_assert(sizeof(LedOffset) == 1, "a LedOffset is registered as an empty value of one byte");

namespace {

// The once flag: set only when a registration has begun on a ready registry.
constinit bool typesRegistered = false;

// Every descriptor the registration needs, made here in this order (by
// qualified name): the library's own, and the platform bases they copy.
constexpr Kiv::KivType* (*const neededDescriptors[])() = {
    &Fru::Gpo::_fwkType,
    &Fru::GpoImpl::_fwkType,
    &::Hardware::FanController::ControllerConfig::_fwkType,
    &_fwkType_Direction,
    &FanController::_fwkType,
    &GpoHamImplPresentReactor::_fwkType,
    &LedBlock::_fwkType,
    &LedOffset::_fwkType,
    &_fwkType_OperationalMode,
    &_fwkType_Polarity,
    &Sb820Config::_fwkType,
    &Sb820Gpo::_fwkType,
    &Sb820GpoImpl::_fwkType,
    &_fwkType_Sb820TempInput,
    &Sb820TempSensor::_fwkType,
    &::Hardware::TempSensor::RemoteDiodeConfig::_fwkType,
    &Kiv::Entity::_fwkType,
};

KIV_LOAD_TIME RowDetail const* detailOf(TypeDef const& def, std::string_view attribute) {
    for (RowDetail const& d : def.details)
        if (d.attribute == attribute) return &d;
    return nullptr;
}

KIV_LOAD_TIME void reported(Kiv::IntrospectionReactor& registry, Kiv::KivType& type, Kiv::Ptr<Kiv::KivAttr> const& attribute) {
    type.attributeQEnq(attribute);
    registry.handleAttr(attribute.ptr());
    registry.handleAttrContextExit();
}

// An owned child, collection or reactor, or a reactor function: defined on
// the type's table with its parameters (and keys).
KIV_LOAD_TIME void defineOnTable(Kiv::IntrospectionReactor& registry, Kiv::KivType& type, TypeDef const& def,
                   Kiv::AttrDef const& row, Kiv::KivType* rowType) {
    RowDetail const* detail = detailOf(def, row.name);
    bool const collection = row.kind == Kiv::AttrKind::ownedCollection;
    // A collection's key is the members' own key attribute, found on the
    // member type (registered before the configuration).
    Kiv::KivAttr* keyAttr = collection && detail && rowType ? rowType->attribute(detail->keyName) : nullptr;

    Kiv::String8 const name(row.name);
    Kiv::KivAttr& table = *type.attrTable();
    table.attrDel(name);
    Kiv::Ptr<Kiv::KivAttr> attribute = table.attrIs(name, rowType, keyAttr, nullptr, Kiv::attrFlagsOf(row.kind),
                                                    row.id);
    if (collection) attribute->keyTypeIs(keyAttr ? keyAttr->type() : nullptr);
    if (detail)
        for (Param const& p : detail->parameters) {
            attribute->parameterNameQEnq(p.name);
            attribute->parameterTypeQEnq(p.type);
        }
    if (collection && detail) {
        attribute->keyNameIs(detail->keyName);
        attribute->keyNumberIs(detail->keyNumber);
    }
    attribute->introspectionFlagsIs(Kiv::attrIntrospectionOf(row.kind));
    reported(registry, type, attribute);
}

KIV_LOAD_TIME void registerType(Kiv::IntrospectionReactor& registry, TypeDef const& def, Kiv::KivType& type) {
    Kiv::KivType* base = type.base();
    registry.handleType(&type, base);
    type.sizeIs(def.size);
    switch (def.kind) {
    case TypeKind::plain: break;
    case TypeKind::value: type.isValueIs(true); break;
    case TypeKind::enumeration:
        type.isValueIs(true);
        type.isEnumTypeIs(true);
        break;
    case TypeKind::entity: type.isEntityIs(true); break;
    }
    type.hasGenericIfSupportIs(true);
    for (Param const& p : def.constructorParameters) {
        type.constructorArgNameQEnq(p.name);
        type.constructorArgTypeQEnq(p.type);
    }
    type.attrTable()->attrsReserve(type.attributes().size() + (base ? base->attributes().size() : 0) +
                                   def.attributes.size());
    if (base)
        for (Kiv::Ptr<Kiv::KivAttr> const& inherited : base->attributes())
            reported(registry, type, Kiv::Ptr<Kiv::KivAttr>(new Kiv::KivAttr(*inherited, &type)));
    for (Kiv::AttrDef const& row : def.attributes) {
        // Every row's type is registered by now: a platform type, a builtin,
        // or one of ours registered earlier in the order (or this one).
        Kiv::KivType* rowType = Kiv::KivType::named(row.type);
        if (definedOnTable(row.kind)) {
            defineOnTable(registry, type, def, row, rowType);
        } else {
            registry.defNoninstantiatingAttr(&type, row.name, rowType, nullptr, Kiv::attrFlagsOf(row.kind),
                                             Kiv::attrIntrospectionOf(row.kind), row.id);
            registry.handleAttrContextExit();
        }
    }
    if (def.kind == TypeKind::enumeration) type.valAttrIs(type.attribute("value"));
    registry.handleScopeExit();
}

// The kept attribute descriptors, one list per type in registration order;
// released when the library is unloaded.
struct KeptAttributes {
    std::array<std::vector<Kiv::Ptr<Kiv::KivAttr>>, std::size(registeredTypes)> ofType;
    // Run when the library is unloaded: beside the code that filled them.
    KIV_LOAD_TIME ~KeptAttributes() {}
} keptAttributes;

KIV_LOAD_TIME void keepAttributes(std::size_t index) {
    TypeDef const& def = typeDefs[index];
    if (def.kept == Kept::none) return;
    Kiv::KivType* type = def.descriptor();
    auto& kept = keptAttributes.ofType[index];
    kept.reserve(def.attributes.size() + 1);
    // By a walk of the table, which makes no text of each name to look up.
    auto keep = [&](std::string_view name) {
        for (Kiv::Ptr<Kiv::KivAttr> const& a : type->attributes())
            if (a->name().view() == name) {
                kept.push_back(a);
                return;
            }
    };
    if (def.kept == Kept::ownRowsAndLog) keep(msgChannelAttribute);
    for (Kiv::AttrDef const& row : def.attributes) keep(row.name);
}

// When the library is loaded: the first accessor registers everything, then
// each type gets its type node and its kept attributes.
struct LibraryLoaded {
    KIV_LOAD_TIME LibraryLoaded() {
        Kiv::internal::LoadingTypes const loading;
        for (std::size_t i = 0; i < std::size(typeDefs); ++i) {
            Kiv::KivType::typeNodeIs(typeDefs[i].descriptor(), Kiv::String8(registeredTypes[i].qualifiedName));
            keepAttributes(i);
        }
    }
};
LibraryLoaded const libraryLoaded;

} // namespace

KIV_LOAD_TIME std::vector<Kiv::Ptr<Kiv::KivType>> registerTypesInto(Kiv::IntrospectionReactor& registry) {
    registerTypes();
    std::vector<Kiv::Ptr<Kiv::KivType>> made;
    made.reserve(std::size(typeDefs));
    registry.handleNameSpace("Hardware");
    registry.handleNameSpace("Sb820");
    for (TypeDef const& def : typeDefs) {
        Kiv::KivType const& model = *def.descriptor();
        Kiv::Ptr<Kiv::KivType> type(new Kiv::KivType(model.name(), nullptr, model.base(), 0));
        registerType(registry, def, *type);
        made.push_back(std::move(type));
    }
    registry.handleScopeExit();
    registry.handleScopeExit();
    return made;
}

Kiv::KivAttr* keptAttribute(Kiv::KivType const* type, std::string_view name) {
    for (std::size_t i = 0; i < std::size(typeDefs); ++i) {
        if (typeDefs[i].descriptor() != type) continue;
        for (Kiv::Ptr<Kiv::KivAttr> const& a : keptAttributes.ofType[i])
            if (a->name().view() == name) return a.ptr();
        return nullptr;
    }
    return nullptr;
}

} // namespace internal

KIV_LOAD_TIME void registerTypes() {
    using namespace internal;
    if (typesRegistered) return;
    Kiv::Ptr<Kiv::IntrospectionReactor> registry = Kiv::IntrospectionReactor::global();
    if (!registry->ready()) return;   // stays armed: a later accessor call tries again
    typesRegistered = true;
    for (auto accessor : neededDescriptors) accessor();
    registry->handleNameSpace("Hardware");
    registry->handleNameSpace("Sb820");
    for (TypeDef const& def : typeDefs) registerType(*registry, def, *def.descriptor());
    registry->handleScopeExit();   // "Sb820"
    registry->handleScopeExit();   // "Hardware"
}

} // namespace Hardware::Sb820
