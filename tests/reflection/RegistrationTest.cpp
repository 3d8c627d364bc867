// The library's registration: the twelve descriptors and their accessors,
// the registry's record of them in order and name spaces, each type's kind,
// size and constructor parameters, its attributes (the base's first, then its
// own rows with the flags of their kind), owned attributes with their
// parameters and keys, the kept attribute names, and fwkType() of objects.
#include <HwSb820>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>
#include <Hardware/FanController/ControllerConfig.h>
#include <Hardware/SensorId.h>
#include <Hardware/TempSensor/RemoteDiodeConfig.h>
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>
#include <Kiv/NotifieeConst.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::AttrKind;
using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::String8;

using Accessor = KivType* (*)();

// The expected facts about one registered type. Most tests below loop over these cases, so a new
// type needs a case here to be covered by them.
struct TypeCase {
    char const* qualifiedName;
    char const* shortName;
    Accessor accessor;
    Accessor base;   // null: none
    // One of enumeration, value, entity or other. The same words are compared with the type's
    // predicates and with the kind that registryWalk() reports.
    char const* kind;
    // Compared with the descriptor's size(): sizeof for the classes, 4 for the enumerations, 1 for
    // LedOffset.
    std::uint32_t size;
    std::vector<std::string> constructor;   // "name type", in order
    // The type's own attribute table, without what it inherits; the attribute test merges it with
    // the base's list.
    Kiv::AttrTableView ownRows;
};

// Gives the reactor's base the plain Accessor shape that the cases store.
KivType* entityNotifieeConst() { return Kiv::Entity::NotifieeConst::_fwkType(); }

// Registration order.
std::vector<TypeCase> const& typeCases() {
    // Built on the first call and shared afterwards. Position matters: the registry and walk tests
    // compare entry i here with entry i there, so a new type belongs at its place in the
    // registration order, not simply at the end.
    static std::vector<TypeCase> const cases = {
        {"Hardware::Sb820::Direction", "Direction", &_fwkType_Direction, nullptr, "enumeration", 4, {},
         directionAttrTable},
        {"Hardware::Sb820::Polarity", "Polarity", &_fwkType_Polarity, nullptr, "enumeration", 4, {},
         polarityAttrTable},
        {"Hardware::Sb820::Sb820Gpo", "Sb820Gpo", &Sb820Gpo::_fwkType, &Fru::Gpo::_fwkType, "entity",
         sizeof(Sb820Gpo),
         {"name Kiv::Name", "direction Hardware::Sb820::Direction", "ham Fru::Ham", "offset U32",
          "polarity Hardware::Sb820::Polarity"},
         Sb820Gpo::attrTable},
        {"Hardware::Sb820::GpoHamImplPresentReactor", "GpoHamImplPresentReactor", &GpoHamImplPresentReactor::_fwkType,
         &entityNotifieeConst, "other", sizeof(GpoHamImplPresentReactor),
         {"notifier Fru::HamImpl", "gpoImpl Fru::GpoImpl"}, GpoHamImplPresentReactor::attrTable},
        {"Hardware::Sb820::Sb820GpoImpl", "Sb820GpoImpl", &Sb820GpoImpl::_fwkType, &Fru::GpoImpl::_fwkType, "entity",
         sizeof(Sb820GpoImpl),
         {"name Kiv::Name", "direction Hardware::Sb820::Direction", "polarity Hardware::Sb820::Polarity"},
         Sb820GpoImpl::attrTable},
        {"Hardware::Sb820::LedOffset", "LedOffset", &LedOffset::_fwkType, nullptr, "value", 1, {},
         LedOffset::attrTable},
        {"Hardware::Sb820::LedBlock", "LedBlock", &LedBlock::_fwkType, &Kiv::Entity::_fwkType, "entity",
         sizeof(LedBlock),
         {"name Kiv::Name", "redOffset U32", "greenOffset U32", "ledConfig Hardware::Led::LedConfig"},
         LedBlock::attrTable},
        {"Hardware::Sb820::FanController", "FanController", &FanController::_fwkType,
         &Hardware::FanController::ControllerConfig::_fwkType, "entity", sizeof(FanController), {"name Kiv::Name"},
         FanController::attrTable},
        {"Hardware::Sb820::Sb820TempInput", "Sb820TempInput", &_fwkType_Sb820TempInput, nullptr, "enumeration", 4,
         {}, sb820TempInputAttrTable},
        {"Hardware::Sb820::Sb820TempSensor", "Sb820TempSensor", &Sb820TempSensor::_fwkType,
         &Hardware::TempSensor::RemoteDiodeConfig::_fwkType, "entity", sizeof(Sb820TempSensor),
         {"localId Hardware::SensorId", "globalId Hardware::SensorId",
          "tempSensorEnvConfig Environment::Temperature::TempSensorConfig",
          "tempSensorEnvStatus Environment::Temperature::TempSensorStatus",
          "tempInput Hardware::Sb820::Sb820TempInput"},
         Sb820TempSensor::attrTable},
        {"Hardware::Sb820::OperationalMode", "OperationalMode", &_fwkType_OperationalMode, nullptr, "enumeration", 4,
         {}, operationalModeAttrTable},
        {"Hardware::Sb820::Sb820Config", "Sb820Config", &Sb820Config::_fwkType, &Kiv::Entity::_fwkType, "entity",
         sizeof(Sb820Config), {"name Kiv::Name"}, Sb820Config::attrTable},
    };
    return cases;
}

// Reduces attributes to their names, keeping the table's order, so that whole tables can be
// compared in one check.
std::vector<std::string> namesOf(std::vector<Kiv::Ptr<KivAttr>> const& attributes) {
    std::vector<std::string> names;
    for (auto const& a : attributes) names.push_back(a->name().str());
    return names;
}

TEST(Registration, EachAccessorMakesOneNondestructingDescriptorNamedAsInTheSection) {
    for (TypeCase const& c : typeCases()) {
        KivType* type = c.accessor();
        ASSERT_NE(type, nullptr) << c.qualifiedName;
        // Compares pointers: the accessor must hand out the same descriptor each time, because
        // other checks here identify types by address.
        EXPECT_EQ(c.accessor(), type) << c.qualifiedName << ": a second call makes another";
        EXPECT_TRUE(type->isNondestructing()) << c.qualifiedName;
        // name() is the short name, while qualifiedName() below includes the name space.
        EXPECT_EQ(type->name(), String8(c.shortName));
        EXPECT_EQ(type->scope(), nullptr) << c.qualifiedName;
        EXPECT_EQ(type->typeFlags(), 0u) << c.qualifiedName;
        EXPECT_TRUE(type->hasTypeNode()) << c.qualifiedName;
        EXPECT_EQ(type->qualifiedName(), String8(c.qualifiedName));
        // Lookup by qualified name must lead to the very descriptor the accessor returns, not to
        // an equal copy.
        EXPECT_EQ(KivType::named(c.qualifiedName), type) << c.qualifiedName;
        EXPECT_EQ(type->base(), c.base ? c.base() : nullptr) << c.qualifiedName;
    }
}

TEST(Registration, DerivedTypesListEachDescriptorOnceUnderItsBase) {
    for (TypeCase const& c : typeCases()) {
        if (!c.base) continue;
        auto const& derived = c.base()->derivedTypes();
        // Exactly one: 0 would mean the base was never told of the type, 2 that it was recorded
        // twice.
        EXPECT_EQ(std::count(derived.begin(), derived.end(), c.accessor()), 1) << c.qualifiedName;
    }
    // A type without a base is nobody's derived type.
    for (TypeCase const& other : typeCases()) {
        auto const& derived = other.accessor()->derivedTypes();
        // Direction stands for the types without a base; it must not turn up under any of the
        // twelve.
        EXPECT_EQ(std::count(derived.begin(), derived.end(), _fwkType_Direction()), 0) << other.qualifiedName;
    }
}

TEST(Registration, TheRegistryListsTheTwelveInOrderInsideHardwareSb820) {
    Kiv::Ptr<Kiv::IntrospectionReactor> registry = Kiv::IntrospectionReactor::global();
    auto const& registered = registry->registeredTypes();
    // Fatal, because the loop uses the same index in typeCases(), which a longer registry would
    // overrun.
    ASSERT_EQ(registered.size(), typeCases().size());
    for (std::size_t i = 0; i < registered.size(); ++i) {
        TypeCase const& c = typeCases()[i];
        EXPECT_EQ(registered[i].type.ptr(), c.accessor()) << i;
        EXPECT_EQ(registered[i].qualifiedName, String8(c.qualifiedName));
        EXPECT_EQ(registered[i].nameSpace, String8("Hardware::Sb820")) << c.qualifiedName;
        // A type without a base must be recorded with a null base, not with some default root.
        EXPECT_EQ(registered[i].base.ptr(), c.base ? c.base() : nullptr) << c.qualifiedName;
    }
    // The enclosing Hardware is recorded as well as the nested name space, and each appears once
    // although twelve types share them.
    EXPECT_EQ(registry->nameSpaces(), (std::vector<String8>{"Hardware", "Hardware::Sb820"}));
    EXPECT_EQ(registry->openScope(), String8()) << "every scope the registration opened is closed";

    // Registration runs once: calling it again records nothing more.
    registerTypes();
    // The registry is asked again instead of relying on the earlier loop. A second recording would
    // make this 24.
    EXPECT_EQ(registry->registeredTypes().size(), typeCases().size());
    EXPECT_EQ(registry->nameSpaces().size(), 2u);
}

TEST(Registration, KindSizeAndConstructorParameters) {
    for (TypeCase const& c : typeCases()) {
        KivType const& type = *c.accessor();
        // Enumeration is asked first, so a type that answers yes to both isEnumType() and
        // isValue() counts as an enumeration. A type that answers no to all three, such as the
        // reactor, is "other".
        std::string const kind = type.isEnumType() ? "enumeration"
                                 : type.isValue()  ? "value"
                                 : type.isEntity() ? "entity"
                                                   : "other";
        EXPECT_EQ(kind, c.kind) << c.qualifiedName;
        // Checked separately because the chain above stops at its first match and would hide a
        // type that claims to be both.
        EXPECT_FALSE(type.isEntity() && type.isValue()) << c.qualifiedName;
        EXPECT_EQ(type.isEnumType(), std::string(c.kind) == "enumeration") << c.qualifiedName;
        EXPECT_TRUE(type.hasGenericIfSupport()) << c.qualifiedName;
        EXPECT_EQ(type.size(), c.size) << c.qualifiedName;
        std::vector<std::string> constructor;
        // Names and types are parallel lists, and the loop indexes both by the length of the
        // first.
        ASSERT_EQ(type.constructorArgNames().size(), type.constructorArgTypes().size()) << c.qualifiedName;
        for (std::size_t i = 0; i < type.constructorArgNames().size(); ++i)
            constructor.push_back(type.constructorArgNames()[i].str() + " " + type.constructorArgTypes()[i].str());
        // Compares the whole list, so order matters as well as content; enumerations and LedOffset
        // expect it to be empty.
        EXPECT_EQ(constructor, c.constructor) << c.qualifiedName;
    }
}

// A type's table is its base's attributes in the base's order (a redefined
// one keeps its place), then its own rows that are not redefinitions; each
// own row carries the id, the type and the flags of its kind.
TEST(Registration, AttributesAreTheBasesThenTheOwnRowsWithTheFlagsOfTheirKind) {
    for (TypeCase const& c : typeCases()) {
        KivType const& type = *c.accessor();
        std::vector<std::string> expected;
        // Start from the base's list as it stands, inherited attributes included, so only one
        // level has to be merged here.
        if (c.base) expected = namesOf(c.base()->attributes());
        // Enumerations have a "value" attribute that comes before their own rows.
        if (type.isEnumType()) expected.push_back("value");
        // Replays the rows one by one on the list of names. Say the base has a, b, c and the row
        // is b: a plain row leaves a, b, c, while an owned or reactor function row gives a, c, b.
        for (Kiv::AttrDef const& row : c.ownRows) {
            auto at = std::find(expected.begin(), expected.end(), row.name);
            // Rows defined on the table are removed and defined again: they move last.
            bool const onTable = row.kind == AttrKind::ownedChild || row.kind == AttrKind::ownedReactor ||
                                 row.kind == AttrKind::ownedSingleton || row.kind == AttrKind::ownedCollection ||
                                 row.kind == AttrKind::reactorFunction;
            // The erase invalidates the iterator, so it is set to end() at once. That also makes
            // the next line append the name again, now in last place.
            if (at != expected.end() && onTable) expected.erase(at), at = expected.end();
            // Reached with end() for a new name or one just erased. A plain redefinition is still
            // found and adds nothing, so no name is listed twice.
            if (at == expected.end()) expected.push_back(row.name);
        }
        EXPECT_EQ(namesOf(type.attributes()), expected) << c.qualifiedName;

        for (Kiv::AttrDef const& row : c.ownRows) {
            KivAttr const* a = type.attribute(row.name);
            ASSERT_NE(a, nullptr) << c.qualifiedName << "." << row.name;
            // A redefined attribute must belong to this type too, even where it keeps the base's
            // place in the table.
            EXPECT_EQ(a->owner(), &type) << row.name;
            EXPECT_EQ(a->id(), row.id) << c.qualifiedName << "." << row.name;
            // Both flag words and the introspection flags follow from the row's kind alone, so the
            // expected values are computed from it. The next test holds literal values against the
            // same attributes.
            EXPECT_EQ(a->flags(), Kiv::attrFlagsOf(row.kind)) << c.qualifiedName << "." << row.name;
            EXPECT_EQ(a->introspectionFlags(), Kiv::attrIntrospectionOf(row.kind)) << c.qualifiedName << "." << row.name;
            // Needed before the comparison below: if the row's type name were unknown, named() and
            // type() could both be null and compare equal.
            ASSERT_NE(a->type(), nullptr) << c.qualifiedName << "." << row.name << " of type " << row.type;
            EXPECT_EQ(a->type(), KivType::named(row.type)) << c.qualifiedName << "." << row.name;
            // No row of these types uses a second type.
            EXPECT_EQ(a->secondType(), nullptr);
        }
        // Every attribute, the copies of the base's included, belongs to this type.
        for (auto const& a : type.attributes()) EXPECT_EQ(a->owner(), &type) << c.qualifiedName << "." << a->name();
    }
}

// The figures the rest of the system reads, written out: a wrong row kind or
// a wrong word in the kind table shows here.
TEST(Registration, AttributesAnswerTheirIdsAndFlagWords) {
    // One attribute as its readers see it: the two words of flags() and the separate introspection
    // flags. Type and name together pick the attribute, since names recur across types.
    struct Row {
        Accessor type;
        char const* name;
        Kiv::AttributeId id;
        std::uint32_t word1, word2, introspection;
    };
    // The rows mix own and inherited attributes. An id belongs to a type, not to a name: ham is
    // 386 on Sb820GpoImpl, 387 on Sb820Gpo and 258 on Sb820Config. Several attributes answer id 0,
    // so an id need not be unique within a type either.
    Row const rows[] = {
        {&Sb820GpoImpl::_fwkType, "gpoHamImplPresentReactor", 391, 0x8220103, 0x10000400, 2},
        {&Sb820GpoImpl::_fwkType, "ham", 386, 0x8220101, 0x10000400, 2},
        {&Sb820GpoImpl::_fwkType, "doRead", 264, 0x20001, 0x400, 8},
        {&Sb820Gpo::_fwkType, "direction", 386, 0x220109, 0x40000400, 2},
        {&Sb820Gpo::_fwkType, "ham", 387, 0x8220109, 0x40000400, 2},
        {&Sb820Gpo::_fwkType, "kivHasAttrLogInterface", 154, 0x22001, 0x400, 8},
        {&Sb820Config::_fwkType, "gpo", 259, 0x9a20143, 0x11000400, 34},
        {&Sb820Config::_fwkType, "ham", 258, 0x8220143, 0x11000400, 2},
        {&Sb820Config::_fwkType, "opMode", 263, 0x220143, 0x1000400, 2},
        {&Sb820Config::_fwkType, "isNondestructing", 6, 0x2043, 0x1000000, 0},
        {&LedBlock::_fwkType, "ledConfig", 260, 0x8220149, 0x1000400, 2},
        {&LedBlock::_fwkType, "fwkKey", 0, 0x200001, 0x400, 0},
        {&FanController::_fwkType, "ham", 386, 0x8220143, 0x1000400, 2},
        {&LedOffset::_fwkType, "invalid", 2, 0x220001, 0x40000410, 0},
        {&_fwkType_Sb820TempInput, "temp3", 4, 0x20001, 0x40200400, 0},
        {&GpoHamImplPresentReactor::_fwkType, "kivFwkActivity", 0, 0x8000001, 0x400, 0},
        {&GpoHamImplPresentReactor::_fwkType, "hamImplInput", 262, 0x8220001, 0x400, 0},
        {&GpoHamImplPresentReactor::_fwkType, "name", 133, 0x220001, 0x400, 0},
        {&GpoHamImplPresentReactor::_fwkType, "kivDoZombieReactors", 0, 0x1, 0x400, 8},
    };
    for (Row const& r : rows) {
        KivAttr const* a = r.type()->attribute(r.name);
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->id(), r.id) << r.name;
        // Both words are compared as one value, and the message names the type because the same
        // attribute name occurs in several rows.
        EXPECT_EQ(a->flags(), (Kiv::AttrFlags{r.word1, r.word2})) << r.type()->name() << "." << r.name;
        EXPECT_EQ(a->introspectionFlags(), r.introspection) << r.type()->name() << "." << r.name;
    }
    // By id: a type's own id, not a base's attribute of the same number.
    EXPECT_EQ(Sb820GpoImpl::_fwkType()->attribute(386u)->name(), String8("ham"));
    // The same number gives direction here and ham on Sb820GpoImpl above, so an id means nothing
    // without its type.
    EXPECT_EQ(Sb820Gpo::_fwkType()->attribute(386u)->name(), String8("direction"));
    EXPECT_EQ(Sb820Config::_fwkType()->attribute(261u)->name(), String8("tempSensor"));
}

TEST(Registration, OwnedAttributesCarryTheChildsParametersAndKeys) {
    // What an owning or function attribute must say about its parameters, and for collections also
    // about the key of its members.
    struct Owned {
        Accessor type;
        char const* name;
        std::vector<std::string> parameters;   // "name type"
        char const* keyName;                   // null: not a collection
        // Called only for collections, so it may stay null wherever keyName is null.
        Accessor keyType;
        // Compared for collections only; other rows leave it at 0 and it is not read.
        std::uint32_t keyNumber;
    };
    // Where the child is one of the twelve types, its parameters repeat that type's constructor
    // list in typeCases(): gpo lists the same five as Sb820Gpo. A change to such a constructor has
    // to be made in both places. The two function attributes of the reactor list their single
    // argument instead.
    Owned const owned[] = {
        {&Sb820GpoImpl::_fwkType, "ham",
         {"name Kiv::Name", "kind Fru::HamType", "base Fru::Ham", "offset U32", "size U32", "filename Kiv::String"},
         nullptr, nullptr, 0},
        {&Sb820GpoImpl::_fwkType, "gpoHamImplPresentReactor", {"notifier Fru::HamImpl", "gpoImpl Fru::GpoImpl"},
         nullptr, nullptr, 0},
        {&GpoHamImplPresentReactor::_fwkType, "hasNotificationActiveIs", {"hasNotificationActiveIs bool"}, nullptr,
         nullptr, 0},
        {&GpoHamImplPresentReactor::_fwkType, "kivDoZombieReactors", {"on bool"}, nullptr, nullptr, 0},
        {&Sb820Config::_fwkType, "ham",
         {"name Kiv::Name", "offset U32", "size U32", "filename Kiv::String", "deviceName Kiv::Name",
          "pciDeviceStatusDirName Kiv::String", "address Inventory::PciAddress", "pciId Inventory::PciId",
          "terminateOnHardwareRemoval bool"},
         nullptr, nullptr, 0},
        {&Sb820Config::_fwkType, "gpo",
         {"name Kiv::Name", "direction Hardware::Sb820::Direction", "ham Fru::Ham", "offset U32",
          "polarity Hardware::Sb820::Polarity"},
         "name", &Kiv::Builtin<Kiv::Name>::_fwkType, 0},
        {&Sb820Config::_fwkType, "ledBlock",
         {"name Kiv::Name", "redOffset U32", "greenOffset U32", "ledConfig Hardware::Led::LedConfig"}, "name",
         &Kiv::Builtin<Kiv::Name>::_fwkType, 0},
        {&Sb820Config::_fwkType, "tempSensor",
         {"localId Hardware::SensorId", "globalId Hardware::SensorId",
          "tempSensorEnvConfig Environment::Temperature::TempSensorConfig",
          "tempSensorEnvStatus Environment::Temperature::TempSensorStatus",
          "tempInput Hardware::Sb820::Sb820TempInput"},
         "tempInput", &_fwkType_Sb820TempInput, 4},
        {&Sb820Config::_fwkType, "fanController", {"name Kiv::Name"}, nullptr, nullptr, 0},
    };
    for (Owned const& o : owned) {
        KivAttr const* a = o.type()->attribute(o.name);
        ASSERT_NE(a, nullptr) << o.name;
        std::vector<std::string> parameters;
        // The two lists are parallel and are indexed together below.
        ASSERT_EQ(a->parameterNames().size(), a->parameterTypes().size()) << o.name;
        for (std::size_t i = 0; i < a->parameterNames().size(); ++i)
            parameters.push_back(a->parameterNames()[i].str() + " " + a->parameterTypes()[i].str());
        EXPECT_EQ(parameters, o.parameters) << o.type()->name() << "." << o.name;
        // Without a key name the attribute is not a collection, and then the key's attribute, type
        // and name must all be unset. The continue skips the collection checks, which would call
        // the null keyType.
        if (!o.keyName) {
            EXPECT_EQ(a->keyAttr(), nullptr) << o.name;
            EXPECT_EQ(a->keyType(), nullptr) << o.name;
            EXPECT_EQ(a->keyName(), String8()) << o.name;
            continue;
        }
        EXPECT_EQ(a->keyName(), String8(o.keyName)) << o.name;
        EXPECT_EQ(a->keyNumber(), o.keyNumber) << o.name;
        // The accessor is called only here, past the continue. gpo and ledBlock are keyed by a
        // name, tempSensor by its input enumeration.
        EXPECT_EQ(a->keyType(), o.keyType()) << o.name;
        // The key attribute is the members' own: on the member type.
        ASSERT_NE(a->keyAttr(), nullptr) << o.name;
        // Compares pointers, which matters for gpo: both Sb820Config and Sb820Gpo have a name
        // attribute, and the key must be the one on Sb820Gpo.
        EXPECT_EQ(a->keyAttr(), a->type()->attribute(o.keyName)) << o.name;
        EXPECT_EQ(a->secondAttr(), nullptr) << o.name;
    }
}

TEST(Registration, EnumerationsDesignateTheirValueAttributeAndLedOffsetNone) {
    // These are the four cases in typeCases() whose kind is enumeration.
    for (Accessor e : {&_fwkType_Direction, &_fwkType_Polarity, &_fwkType_Sb820TempInput, &_fwkType_OperationalMode}) {
        ASSERT_NE(e()->valAttr(), nullptr) << e()->name();
        // The designated attribute must be the very entry in the type's table, the same "value"
        // that the attribute test expects ahead of the enumeration's own rows.
        EXPECT_EQ(e()->valAttr(), e()->attribute("value")) << e()->name();
    }
    // LedOffset is of kind value, but that alone does not give a type a value attribute; only the
    // enumerations here have one.
    EXPECT_EQ(LedOffset::_fwkType()->valAttr(), nullptr);
}

// The load-time initialisation keeps these descriptors, looked up by name:
// each must be in its type's table.
TEST(Registration, EveryKeptAttributeIsInItsTypesTable) {
    // A type and the names that must be found on it. Some are inherited, such as isNondestructing
    // on LedBlock, so the lookup has to cover the base's copies too.
    struct Kept {
        Accessor type;
        std::vector<char const*> names;
    };
    // Only presence is checked for these names; ids, flags and types are compared in the tests
    // above. Add a name here when the initialisation starts to keep another attribute.
    Kept const kept[] = {
        {&Sb820Gpo::_fwkType,
         {"kivNboAttrLogSaForMsgChannel", "kivHasAttrLogInterface", "doMakeImpl", "direction", "ham", "offset",
          "polarity"}},
        {&GpoHamImplPresentReactor::_fwkType,
         {"kivFwkActivity", "hamImplInput", "name", "gpoImpl", "handleHardwarePresent", "hasNotificationActiveIs",
          "kivDoZombieReactors"}},
        {&Sb820GpoImpl::_fwkType,
         {"doSet", "doClear", "doRead", "ham", "direction", "polarity", "doSetOutputHigh", "doSetOutputLow",
          "gpoHamImplPresentReactor"}},
        {&LedBlock::_fwkType,
         {"isNondestructing", "kivNboAttrLogSaForMsgChannel", "kivHasAttrLogInterface", "redOffset", "greenOffset",
          "ledConfig", "fwkKey"}},
        {&FanController::_fwkType, {"kivNboAttrLogSaForMsgChannel", "kivHasAttrLogInterface", "ham"}},
        {&Sb820TempSensor::_fwkType, {"kivNboAttrLogSaForMsgChannel", "kivHasAttrLogInterface", "tempInput"}},
        {&Sb820Config::_fwkType,
         {"isNondestructing", "kivNboAttrLogSaForMsgChannel", "kivHasAttrLogInterface", "ham", "gpo", "ledBlock",
          "tempSensor", "fanController", "opMode", "configReady"}},
    };
    for (Kept const& k : kept)
        for (char const* name : k.names) EXPECT_NE(k.type()->attribute(name), nullptr) << k.type()->name() << "." << name;
    // The copy in a derived type's table keeps the number that Kiv::Entity gives it, so code using
    // the base's constant finds it there as well.
    EXPECT_EQ(Sb820Config::_fwkType()->attribute("kivNboAttrLogSaForMsgChannel")->id(),
              Kiv::Entity::AttrId::kivNboAttrLogSaForMsgChannel);
}

TEST(Registration, ObjectsAnswerTheirOwnDescriptor) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("c");
    // Null is enough for the objects these constructors refer to, because the test asks each
    // object only for its descriptor.
    Kiv::Ptr<Sb820Gpo> gpo(new Sb820Gpo("g", output, nullptr, 1, activeHi));
    Kiv::Ptr<Sb820GpoImpl> impl(new Sb820GpoImpl("i", output, activeHi));
    Kiv::Ptr<GpoHamImplPresentReactor> reactor(new GpoHamImplPresentReactor(nullptr, nullptr));
    Kiv::Ptr<LedBlock> block(new LedBlock("b", 1, 2, nullptr));
    Kiv::Ptr<FanController> fan(new FanController("f"));
    Kiv::Ptr<Sb820TempSensor> sensor(
        new Sb820TempSensor(Hardware::SensorId{}, Hardware::SensorId{}, nullptr, nullptr, temp1));
    // The object is held through a common base pointer, so the answer has to come from the object
    // itself and not from the static type of the variable.
    struct Case {
        Kiv::PtrInterface const* object;
        KivType const* type;
    };
    // These are raw pointers; the Ptr variables above own the objects and keep them alive through
    // the loop.
    Case const cases[] = {
        {config.ptr(), Sb820Config::_fwkType()},  {gpo.ptr(), Sb820Gpo::_fwkType()},
        {impl.ptr(), Sb820GpoImpl::_fwkType()},   {reactor.ptr(), GpoHamImplPresentReactor::_fwkType()},
        {block.ptr(), LedBlock::_fwkType()},      {fan.ptr(), FanController::_fwkType()},
        {sensor.ptr(), Sb820TempSensor::_fwkType()},
    };
    for (Case const& c : cases) EXPECT_EQ(c.object->fwkType(), c.type) << c.type->name();
    // LedOffset is asked directly on a temporary instead of through the table of object pointers.
    EXPECT_EQ(LedOffset().fwkType(), LedOffset::_fwkType());
}

TEST(Registration, OnlyTheConfigurationsDescriptorMakesAnEntityFromAName) {
    Kiv::Ptr<Kiv::Entity> made = Sb820Config::_fwkType()->newEntity(Kiv::Name("made"));
    // Fatal, because the checks below dereference the new entity.
    ASSERT_NE(made, nullptr);
    // newEntity() returns the general Kiv::Entity, so the cast proves that the object behind it
    // really is an Sb820Config.
    EXPECT_NE(dynamic_cast<Sb820Config*>(made.ptr()), nullptr);
    EXPECT_EQ(made->name(), Kiv::Name("made"));
    EXPECT_EQ(made->references(), 1u) << "the caller's reference is the only one";
    // Two entity types whose constructors need more than a name, and one enumeration: each must
    // answer null instead of making a partial object.
    for (Accessor other : {&Sb820Gpo::_fwkType, &LedBlock::_fwkType, &_fwkType_Direction})
        EXPECT_EQ(other()->newEntity(Kiv::Name("x")), nullptr) << other()->name();
}

TEST(Registration, TheWalkReportsWhatTheRegistryHolds) {
    // The walk returns its own records, which are compared below with the live descriptors and
    // with the expected cases.
    std::vector<RegistryWalkType> const walk = registryWalk();
    ASSERT_EQ(walk.size(), typeCases().size());
    for (std::size_t i = 0; i < walk.size(); ++i) {
        TypeCase const& c = typeCases()[i];
        KivType const& type = *c.accessor();
        EXPECT_EQ(walk[i].qualifiedName, String8(c.qualifiedName));
        // The walk uses the same four kind words as typeCases().
        EXPECT_EQ(walk[i].kind, String8(c.kind));
        // The base is reported by qualified name, and a type without one gives an empty string.
        EXPECT_EQ(walk[i].base, c.base ? c.base()->qualifiedName() : String8());
        // The sizes are checked first because the loop indexes both lists.
        ASSERT_EQ(walk[i].constructorParameters.size(), c.constructor.size());
        for (std::size_t p = 0; p < c.constructor.size(); ++p)
            EXPECT_EQ(walk[i].constructorParameters[p].name.str() + " " + walk[i].constructorParameters[p].type.str(),
                      c.constructor[p]);
        // Counts the full table, inherited attributes included, not just the type's own rows.
        ASSERT_EQ(walk[i].attributes.size(), type.attributes().size()) << c.qualifiedName;
        for (std::size_t a = 0; a < walk[i].attributes.size(); ++a) {
            // Both sides are taken at the same position, so the walk must also keep the order of
            // the descriptor's table.
            KivAttr const& attr = *type.attributes()[a];
            RegistryWalkAttribute const& w = walk[i].attributes[a];
            EXPECT_EQ(w.id, attr.id());
            EXPECT_EQ(w.name, attr.name());
            EXPECT_EQ(w.flags, attr.flags());
            EXPECT_EQ(w.introspectionFlags, attr.introspectionFlags());
            // An attribute may have no type. Own rows are required to have one by the attribute
            // test above, but inherited ones are not, so the type name is compared only where
            // there is one.
            if (attr.type()) {
                EXPECT_EQ(w.type, attr.type()->qualifiedName()) << c.qualifiedName << "." << attr.name();
            }
        }
    }
}

} // namespace
