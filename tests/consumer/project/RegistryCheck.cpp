// What an outside program finds in the type registry once the installed
// library is loaded, compared with the registry content typed in here row by
// row (never read from the library's own tables): every type by name, its
// kind, base, size and constructor parameters, every attribute by name and
// by id with its type, flag words, introspection flags, parameters and keys;
// the .kiv.type section of the installed file byte for byte; the text forms
// of the values and references and the refusal of text after a value.
//
// Each mismatch is printed to stderr; checkRegistry returns how many there were.
#include "RegistryCheck.h"

#include <HwSb820>

#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;

// Shared tally for the whole run: the three expect helpers below add one per mismatch and never
// stop the run, so one call can report many differences. checkRegistry sets it to zero before the
// checks and returns it after them. It is a plain int, so two runs must not overlap on different
// threads.
int failures = 0;

// Compares with == and prints with <<, so both sides need those operators. Callers wrap literals
// in std::string where the other side might be a pointer too, because two char const* would be
// compared by address. They also cast enumerators and chars to integers so that a mismatch prints
// a number.
template <class A, class B>
void expectEq(std::string const& what, A const& actual, B const& expected) {
    if (actual == expected) return;
    std::ostringstream os;
    os << what << ": got " << actual << ", expected " << expected;
    std::cerr << os.str() << '\n';
    ++failures;
}

// Flag words read best in hex.
void expectHex(std::string const& what, std::uint32_t actual, std::uint32_t expected) {
    if (actual == expected) return;
    // The hex and showbase settings stay on this local stream. Set on std::cerr directly, they
    // would remain in force and turn the numbers of later messages into hex.
    std::ostringstream os;
    os << what << std::hex << std::showbase << ": got " << actual << ", expected " << expected;
    std::cerr << os.str() << '\n';
    ++failures;
}

// The text is the failure message itself, so it states what is wrong, not what was wanted. Passing
// false records a failure outright, which the callers do when a lookup found nothing.
void expectTrue(std::string const& what, bool ok) {
    if (ok) return;
    std::cerr << what << '\n';
    ++failures;
}

// Copies by length, so the text need not end in a zero byte and zero bytes inside it are kept.
std::string str(Kiv::String8 const& s) { return std::string(s.charPtr(), s.size()); }

// ---- The expected registry content -------------------------------------

struct Param {
    char const* name;
    // Compared as text with the spelling the registry keeps for a parameter, which differs from
    // the name of an attribute's type: the parameter "offset" has type "U32", while the attribute
    // "offset" has type "Kiv::Builtin<unsigned int>".
    char const* type;
};
using Params = std::vector<Param>;

// Flag words and introspection flags of each kind of attribute; onTable
// marks the kinds defined on the type's attribute table (which first drops
// an inherited attribute of the same name) rather than by the registry.
struct Flags {
    std::uint32_t word1;
    std::uint32_t word2;
    std::uint32_t introspection;
    // Decides where checkType expects a redefined attribute: false leaves the name at the place it
    // had in the base, true moves it behind the inherited ones. It is not compared with anything
    // in the registry.
    bool onTable = false;
};
constexpr Flags enumerator{0x20001, 0x40200400, 0};
constexpr Flags operation{0x20001, 0x400, 8};
constexpr Flags boolFunction{0x22001, 0x400, 8};
// The value and reference variants of a kind differ in one bit of word 1, 0x8000000: ctorValue has
// 0x220109 and ctorRef 0x8220109, just as settableValue has 0x220143 and settableRef 0x8220143.
// Word 2 is the same within each pair.
constexpr Flags ctorValue{0x220109, 0x40000400, 2};
constexpr Flags ctorRef{0x8220109, 0x40000400, 2};
constexpr Flags ctorRefSettable{0x8220149, 0x1000400, 2};
constexpr Flags settableValue{0x220143, 0x1000400, 2};
constexpr Flags settableRef{0x8220143, 0x1000400, 2};
constexpr Flags driverChild{0x8220101, 0x10000400, 2, true};
constexpr Flags ownedReactor{0x8220103, 0x10000400, 2, true};
constexpr Flags configChild{0x8220143, 0x11000400, 2, true};
// The introspection flags 34 are 0x22, that is the 2 of the other child kinds plus 0x20, the
// highest of the six bits such flags may use.
constexpr Flags collection{0x9a20143, 0x11000400, 34, true};
constexpr Flags nondestructing{0x2043, 0x1000000, 0};
constexpr Flags reactorActivity{0x8000001, 0x400, 0};
constexpr Flags reactorInput{0x8220001, 0x400, 0};
constexpr Flags reactorName{0x220001, 0x400, 0};
constexpr Flags typeKey{0x200001, 0x400, 0};
constexpr Flags constant{0x220001, 0x40000410, 0};
constexpr Flags reactorFunction{0x1, 0x400, 8, true};

struct Key {
    char const* attribute = nullptr;   // null: not a collection
    char const* owner = nullptr;       // the type whose attribute it is
    char const* type = nullptr;
    char const* name = nullptr;
    // In the three collection rows this equals the index of the key among the member's constructor
    // parameters: 0 for "name" of a Gpo or LedBlock, 4 for "tempInput", which follows localId,
    // globalId and the two environment parameters.
    std::uint32_t number = 0;
};

// One expected attribute. Parameters and key have defaults, so a row for a plain attribute ends
// after its flags; the empty defaults are checked as well, which means that such an attribute must
// have no parameters and no key.
struct Attr {
    Kiv::AttributeId id;
    char const* name;
    char const* type;
    Flags flags;
    Params parameters = {};
    Key key = {};
};

// The value neither is for a type that is not an entity, a value or an enumeration, here the
// reactor. The registry walk calls that kind "other", so checkRegistryWalk translates it.
enum class Kind { value, enumeration, entity, neither };

struct Type {
    char const* qualifiedName;
    Kind kind;
    char const* base;   // null: none
    // For classes this is sizeof as this program compiles the header, compared with the size the
    // library registered. A difference therefore also shows that the two were built with different
    // layouts.
    std::size_t size;
    Params constructorParameters;
    // The order counts: checkType appends the new names in this order when it works out the full
    // attribute list of the type.
    std::vector<Attr> attributes;   // own rows, in registration order
};

char const* const boolType = "Kiv::Builtin<bool>";
char const* const voidType = "Kiv::Builtin<void*>";
char const* const u32Type = "Kiv::Builtin<unsigned int>";

// These lists must stay above expectedTypes. They are built at run time, and objects in one source
// file are initialized in the order of their definitions, so a list defined further down would
// still be unbuilt when the table copies it.
Params const gpoParams = {{"name", "Kiv::Name"}, {"direction", "Hardware::Sb820::Direction"}, {"ham", "Fru::Ham"},
                          {"offset", "U32"}, {"polarity", "Hardware::Sb820::Polarity"}};
Params const reactorParams = {{"notifier", "Fru::HamImpl"}, {"gpoImpl", "Fru::GpoImpl"}};
Params const ledBlockParams = {
    {"name", "Kiv::Name"}, {"redOffset", "U32"}, {"greenOffset", "U32"}, {"ledConfig", "Hardware::Led::LedConfig"}};
Params const tempSensorParams = {{"localId", "Hardware::SensorId"},
                                 {"globalId", "Hardware::SensorId"},
                                 {"tempSensorEnvConfig", "Environment::Temperature::TempSensorConfig"},
                                 {"tempSensorEnvStatus", "Environment::Temperature::TempSensorStatus"},
                                 {"tempInput", "Hardware::Sb820::Sb820TempInput"}};
Params const nameParam = {{"name", "Kiv::Name"}};

// The order of the rows is itself expected content. The registration order, the registry walk and
// the names in the .kiv.type section are each compared with it, so a new type has to go in at the
// place where the library registers it.
std::vector<Type> const expectedTypes = {
    {"Hardware::Sb820::Direction", Kind::enumeration, nullptr, 4, {},
     {{0, "input", "Hardware::Sb820::Direction", enumerator}, {1, "output", "Hardware::Sb820::Direction", enumerator}}},
    {"Hardware::Sb820::Polarity", Kind::enumeration, nullptr, 4, {},
     {{0, "activeLo", "Hardware::Sb820::Polarity", enumerator}, {1, "activeHi", "Hardware::Sb820::Polarity", enumerator}}},
    {"Hardware::Sb820::Sb820Gpo", Kind::entity, "Fru::Gpo", sizeof(Sb820Gpo), gpoParams,
     {{154, "kivHasAttrLogInterface", boolType, boolFunction},
      {261, "doMakeImpl", voidType, operation},
      {386, "direction", "Hardware::Sb820::Direction", ctorValue},
      {387, "ham", "Fru::Ham", ctorRef},
      {388, "offset", u32Type, ctorValue},
      {389, "polarity", "Hardware::Sb820::Polarity", ctorValue}}},
    {"Hardware::Sb820::GpoHamImplPresentReactor", Kind::neither, "Kiv::Entity::NotifieeConst",
     sizeof(GpoHamImplPresentReactor), reactorParams,
     {{0, "kivFwkActivity", "Kiv::ActivityConfig", reactorActivity},
      {262, "hamImplInput", "Fru::HamImpl", reactorInput},
      {133, "name", "Kiv::Name", reactorName},
      {264, "gpoImpl", "Fru::GpoImpl", ctorRef},
      {265, "handleHardwarePresent", voidType, operation},
      {0, "hasNotificationActiveIs", boolType, reactorFunction, {{"hasNotificationActiveIs", "bool"}}},
      {0, "kivDoZombieReactors", voidType, reactorFunction, {{"on", "bool"}}}}},
    {"Hardware::Sb820::Sb820GpoImpl", Kind::entity, "Fru::GpoImpl", sizeof(Sb820GpoImpl),
     {{"name", "Kiv::Name"}, {"direction", "Hardware::Sb820::Direction"}, {"polarity", "Hardware::Sb820::Polarity"}},
     {{259, "doSet", voidType, operation},
      {260, "doClear", voidType, operation},
      {264, "doRead", voidType, operation},
      {386, "ham", "Fru::Ham", driverChild,
       {{"name", "Kiv::Name"}, {"kind", "Fru::HamType"}, {"base", "Fru::Ham"}, {"offset", "U32"}, {"size", "U32"},
        {"filename", "Kiv::String"}}},
      {387, "direction", "Hardware::Sb820::Direction", ctorValue},
      {388, "polarity", "Hardware::Sb820::Polarity", ctorValue},
      {389, "doSetOutputHigh", voidType, operation},
      {390, "doSetOutputLow", voidType, operation},
      {391, "gpoHamImplPresentReactor", "Hardware::Sb820::GpoHamImplPresentReactor", ownedReactor, reactorParams}}},
    {"Hardware::Sb820::LedOffset", Kind::value, nullptr, 1, {}, {{2, "invalid", u32Type, constant}}},
    {"Hardware::Sb820::LedBlock", Kind::entity, "Kiv::Entity", sizeof(LedBlock), ledBlockParams,
     {{6, "isNondestructing", boolType, nondestructing},
      {154, "kivHasAttrLogInterface", boolType, boolFunction},
      {258, "redOffset", u32Type, ctorValue},
      {259, "greenOffset", u32Type, ctorValue},
      {260, "ledConfig", "Hardware::Led::LedConfig", ctorRefSettable},
      {0, "fwkKey", "Kiv::Name", typeKey}}},
    {"Hardware::Sb820::FanController", Kind::entity, "Hardware::FanController::ControllerConfig",
     sizeof(FanController), nameParam,
     {{154, "kivHasAttrLogInterface", boolType, boolFunction}, {386, "ham", "Fru::PciHam", settableRef}}},
    {"Hardware::Sb820::Sb820TempInput", Kind::enumeration, nullptr, 4, {},
     {{0, "tempInt", "Hardware::Sb820::Sb820TempInput", enumerator},
      {1, "temp0", "Hardware::Sb820::Sb820TempInput", enumerator},
      {2, "temp1", "Hardware::Sb820::Sb820TempInput", enumerator},
      {3, "temp2", "Hardware::Sb820::Sb820TempInput", enumerator},
      {4, "temp3", "Hardware::Sb820::Sb820TempInput", enumerator}}},
    {"Hardware::Sb820::Sb820TempSensor", Kind::entity, "Hardware::TempSensor::RemoteDiodeConfig",
     sizeof(Sb820TempSensor), tempSensorParams,
     {{154, "kivHasAttrLogInterface", boolType, boolFunction},
      {386, "tempInput", "Hardware::Sb820::Sb820TempInput", ctorValue}}},
    {"Hardware::Sb820::OperationalMode", Kind::enumeration, nullptr, 4, {},
     {{0, "normalMode", "Hardware::Sb820::OperationalMode", enumerator},
      {1, "diagsMode", "Hardware::Sb820::OperationalMode", enumerator}}},
    // A collection's key attribute is the member type's own key attribute.
    {"Hardware::Sb820::Sb820Config", Kind::entity, "Kiv::Entity", sizeof(Sb820Config), nameParam,
     {{6, "isNondestructing", boolType, nondestructing},
      {154, "kivHasAttrLogInterface", boolType, boolFunction},
      {258, "ham", "Fru::PciHam", configChild,
       {{"name", "Kiv::Name"}, {"offset", "U32"}, {"size", "U32"}, {"filename", "Kiv::String"},
        {"deviceName", "Kiv::Name"}, {"pciDeviceStatusDirName", "Kiv::String"}, {"address", "Inventory::PciAddress"},
        {"pciId", "Inventory::PciId"}, {"terminateOnHardwareRemoval", "bool"}}},
      {259, "gpo", "Hardware::Sb820::Sb820Gpo", collection, gpoParams,
       {"name", "Hardware::Sb820::Sb820Gpo", "Kiv::Name", "name", 0}},
      {260, "ledBlock", "Hardware::Sb820::LedBlock", collection, ledBlockParams,
       {"name", "Hardware::Sb820::LedBlock", "Kiv::Name", "name", 0}},
      {261, "tempSensor", "Hardware::Sb820::Sb820TempSensor", collection, tempSensorParams,
       {"tempInput", "Hardware::Sb820::Sb820TempSensor", "Hardware::Sb820::Sb820TempInput", "tempInput", 4}},
      {262, "fanController", "Hardware::Sb820::FanController", configChild, nameParam},
      {263, "opMode", "Hardware::Sb820::OperationalMode", settableValue},
      {264, "configReady", boolType, settableValue}}},
};

// ---- Registry checks ----------------------------------------------------

std::string typeNameOf(Kiv::KivType const* type) { return type ? str(type->qualifiedName()) : "(none)"; }

// An enumeration must also report itself as a value, while an entity must be neither of the two.
// Contradictory answers give "mixed", which kindName never returns, so the comparison in checkType
// fails and the message shows it.
std::string kindOf(Kiv::KivType const& type) {
    if (type.isEntity()) return type.isValue() || type.isEnumType() ? "mixed" : "entity";
    if (type.isEnumType()) return type.isValue() ? "enumeration" : "mixed";
    return type.isValue() ? "value" : "neither";
}
char const* kindName(Kind kind) {
    switch (kind) {
    case Kind::value: return "value";
    case Kind::enumeration: return "enumeration";
    case Kind::entity: return "entity";
    case Kind::neither: return "neither";
    }
    // Reached only with a number that is no enumerator. The switch has no default, so compilers
    // can warn when a new Kind lacks a case.
    return "?";
}

void checkParameters(std::string const& what, std::vector<Kiv::String8> const& names,
                     std::vector<Kiv::String8> const& types, Params const& expected) {
    // Both counts are reported first, and the loop then stops at the shortest list. With five
    // expected and four found, the count is one mismatch and the first four are still compared,
    // with no read past an end.
    expectEq(what + " parameter names", names.size(), expected.size());
    expectEq(what + " parameter types", types.size(), expected.size());
    for (std::size_t i = 0; i < expected.size() && i < names.size() && i < types.size(); ++i) {
        std::string const at = what + " parameter " + std::to_string(i);
        expectEq(at + " name", str(names[i]), std::string(expected[i].name));
        expectEq(at + " type", str(types[i]), std::string(expected[i].type));
    }
}

// Checks one own row against the descriptor found by name. checkType calls it only for own rows;
// attributes merely inherited are compared with the base's there.
void checkAttribute(Kiv::KivType const& type, Attr const& row) {
    std::string const what = str(type.qualifiedName()) + "." + row.name;
    Kiv::KivAttr const* a = type.attribute(Kiv::String8(row.name));
    if (!a) {
        expectTrue(what + ": not found by name", false);
        return;
    }
    // The lookup by name could also deliver an attribute that belongs to the base. Demanding this
    // type as the owner makes sure that the row was registered for the type itself.
    expectTrue(what + ": owner is not the type", a->owner() == &type);
    expectEq(what + " id", a->id(), row.id);
    expectEq(what + " type", typeNameOf(a->type()), std::string(row.type));
    expectHex(what + " flag word 1", a->flags().word1, row.flags.word1);
    expectHex(what + " flag word 2", a->flags().word2, row.flags.word2);
    expectEq(what + " introspection flags", a->introspectionFlags(), row.flags.introspection);
    expectTrue(what + ": has a second type", a->secondType() == nullptr);
    checkParameters(what, a->parameterNames(), a->parameterTypes(), row.parameters);
    // Several attributes share id 0 ("no id of its own"); every other id names one.
    Kiv::KivAttr const* byId = type.attribute(row.id);
    // For id 0 this asks only that the lookup finds something. The reactor, for example, has
    // kivFwkActivity, hasNotificationActiveIs and kivDoZombieReactors all under 0, so which of
    // them comes back is left open.
    expectTrue(what + ": not found by id", byId != nullptr);
    if (row.id != 0) expectTrue(what + ": its id finds another attribute", byId == a);
    // Without an expected key the attribute must have none, and the remaining comparisons are
    // skipped because the row holds null pointers that must not be turned into strings.
    if (!row.key.attribute) {
        expectTrue(what + ": has a key attribute", a->keyAttr() == nullptr);
        return;
    }
    Kiv::KivAttr const* key = a->keyAttr();
    // A missing key attribute is reported as "(none)" here, and the next line then skips its
    // owner, which could not be read through a null pointer.
    expectEq(what + " key attribute", key ? str(key->name()) : std::string("(none)"), std::string(row.key.attribute));
    if (key) expectEq(what + " key attribute's owner", typeNameOf(key->owner()), std::string(row.key.owner));
    expectEq(what + " key type", typeNameOf(a->keyType()), std::string(row.key.type));
    expectEq(what + " key name", str(a->keyName()), std::string(row.key.name));
    expectEq(what + " key number", a->keyNumber(), row.key.number);
}

// Checks a type from the outside in: identity and plain properties, the link with its base, the
// constructor, its own attributes, and last the complete attribute list including what it
// inherits. A type that is not found counts as one failure and ends the check, since everything
// after it needs the descriptor.
void checkType(Kiv::IntrospectionReactor const& registry, Type const& row) {
    std::string const what = row.qualifiedName;
    Kiv::KivType* type = Kiv::KivType::named(Kiv::String8(row.qualifiedName));
    if (!type) {
        expectTrue(what + ": not found by name", false);
        return;
    }
    // Compares addresses, not content: both ways of looking up a name must lead to the same
    // descriptor object.
    expectTrue(what + ": the registry has another descriptor", registry.type(Kiv::String8(row.qualifiedName)) == type);
    expectEq(what + " qualified name", str(type->qualifiedName()), what);
    // The short name is what follows the last "::". In "Hardware::Sb820::LedBlock" that separator
    // is at 15, so the text from 17 on is "LedBlock". A row without "::" would lose its first
    // character here, so the names in the table have to be qualified.
    expectEq(what + " short name", str(type->name()), what.substr(what.rfind("::") + 2));
    expectTrue(what + ": no type node", type->hasTypeNode());
    expectTrue(what + ": descriptor may be destroyed", type->isNondestructing());
    expectTrue(what + ": has a scope", type->scope() == nullptr);
    expectEq(what + " type flags", type->typeFlags(), 0u);
    expectEq(what + " kind", kindOf(*type), std::string(kindName(row.kind)));
    expectTrue(what + ": no generic interface support", type->hasGenericIfSupport());
    expectEq(what + " size", type->size(), row.size);
    expectEq(what + " base", typeNameOf(type->base()), std::string(row.base ? row.base : "(none)"));
    if (Kiv::KivType const* base = type->base()) {
        auto const& derived = base->derivedTypes();
        // The count must be exactly one: zero means that the base does not know the type, two that
        // it was entered twice.
        expectEq(what + ": times among its base's derived types", std::count(derived.begin(), derived.end(), type), 1);
    }
    checkParameters(what + " constructor", type->constructorArgNames(), type->constructorArgTypes(),
                    row.constructorParameters);
    for (Attr const& a : row.attributes) checkAttribute(*type, a);

    // The order: the base's attributes (less those an own row defined on the
    // table, which drops the inherited one), each at its place even when an own
    // row redefines it; then the own rows that are new, in table order.
    // An enumeration's table starts with its "value" attribute.
    std::vector<std::string> expected;
    if (row.kind == Kind::enumeration) expected.emplace_back("value");
    // Returns a pointer into the row's own vector, which stays valid because the table is const.
    // Null means that the type does not redefine the name.
    auto ownRow = [&](std::string const& name) -> Attr const* {
        for (Attr const& a : row.attributes)
            if (name == a.name) return &a;
        return nullptr;
    };
    if (Kiv::KivType const* base = type->base())
        for (Kiv::Ptr<Kiv::KivAttr> const& inherited : base->attributes()) {
            std::string const name = str(inherited->name());
            Attr const* own = ownRow(name);
            // Suppose the base has a, b, c and the own rows are b and d. If b is marked onTable it
            // is skipped here and added later, giving a c b d; otherwise it keeps its place,
            // giving a b c d.
            if (own && own->flags.onTable) continue;
            expected.push_back(name);
            // A redefined attribute has been compared with its own row in checkAttribute and may
            // differ from the base's, so the comparison below is for untouched ones only.
            if (own) continue;
            // A plain copy of the base's attribute.
            Kiv::KivAttr const* copy = type->attribute(inherited->name());
            if (!copy) continue;   // reported by the order check below
            std::string const at = what + "." + name + " (inherited)";
            // Each type holds its own object for an inherited attribute. The base's object must
            // not be shared, and the copy must name the derived type as its owner.
            expectTrue(at + ": not a copy of its own", copy != inherited.ptr() && copy->owner() == type);
            expectEq(at + " id", copy->id(), inherited->id());
            expectEq(at + " type", typeNameOf(copy->type()), typeNameOf(inherited->type()));
            expectTrue(at + ": flags differ from the base's", copy->flags() == inherited->flags() &&
                                                               copy->introspectionFlags() ==
                                                                   inherited->introspectionFlags());
        }
    // The search skips names that already stand at an inherited place, so a redefined attribute is
    // not listed twice.
    for (Attr const& a : row.attributes)
        if (std::find(expected.begin(), expected.end(), a.name) == expected.end()) expected.emplace_back(a.name);
    std::vector<std::string> actual;
    for (Kiv::Ptr<Kiv::KivAttr> const& a : type->attributes()) actual.push_back(str(a->name()));
    // Joining the names makes the order a single comparison, whose message shows both lists in
    // full instead of one line per shifted name.
    auto join = [](std::vector<std::string> const& names) {
        std::string s;
        for (std::string const& n : names) s += (s.empty() ? "" : " ") + n;
        return s;
    };
    expectEq(what + " attribute order", join(actual), join(expected));

    if (row.kind == Kind::enumeration) {
        Kiv::KivAttr const* value = type->valAttr();
        expectEq(what + " value attribute", value ? str(value->name()) : std::string("(none)"), std::string("value"));
        // Compares addresses. Two nulls would be equal here, but the line before has then already
        // reported the missing value attribute.
        expectTrue(what + ": value attribute is not the table's", value == type->attribute(Kiv::String8("value")));
    } else {
        expectTrue(what + ": has a value attribute", type->valAttr() == nullptr);
    }

    // A failed lookup has to give null, both by name and by id. No row in the table uses the id
    // 9999.
    expectTrue(what + ": finds an attribute it does not have",
               type->attribute(Kiv::String8("noSuchAttribute")) == nullptr &&
                   type->attribute(Kiv::AttributeId(9999)) == nullptr);
}

// Checks each type first, then the registry as a whole: order, name spaces, failed lookups,
// accessors and repeated registration. It registers the types a second time, so the registry walk,
// which runs after it, also sees the state that the repeated call left behind.
void checkRegistryContent() {
    Kiv::Ptr<Kiv::IntrospectionReactor> registry = Kiv::IntrospectionReactor::global();
    for (Type const& t : expectedTypes) checkType(*registry, t);

    // The library's types in registration order, in the name spaces
    // Hardware and Hardware::Sb820.
    std::vector<std::string> order;
    for (auto const& r : registry->registeredTypes()) {
        // The registry also holds types from outside this name space, such as the base
        // Kiv::Entity, and they have no rows here.
        if (str(r.nameSpace) != "Hardware::Sb820") continue;
        order.push_back(str(r.qualifiedName));
        expectTrue(str(r.qualifiedName) + ": registered with another descriptor",
                   r.type.ptr() == Kiv::KivType::named(r.qualifiedName));
        expectEq(str(r.qualifiedName) + " registered base", typeNameOf(r.base.ptr()), typeNameOf(r.type->base()));
    }
    std::vector<std::string> expected;
    for (Type const& t : expectedTypes) expected.emplace_back(t.qualifiedName);
    // Equal vectors mean the same length as well, so this also catches a type too many or one
    // missing.
    expectTrue("registration order differs", order == expected);
    auto const& spaces = registry->nameSpaces();
    auto has = [&](char const* name) {
        return std::find(spaces.begin(), spaces.end(), Kiv::String8(name)) != spaces.end();
    };
    expectTrue("name spaces Hardware and Hardware::Sb820 not entered", has("Hardware") && has("Hardware::Sb820"));

    // Three near misses: an unknown name in a known name space, the bare prefix with nothing
    // behind it, and a real type without its name space. A lookup that matched only the start or
    // the end of a name would find one of the last two.
    for (char const* absent : {"Hardware::Sb820::NoSuchType", "Hardware::Sb820::", "Sb820Gpo"}) {
        expectTrue(std::string("found a type named ") + absent,
                   Kiv::KivType::named(Kiv::String8(absent)) == nullptr &&
                       registry->type(Kiv::String8(absent)) == nullptr);
    }

    // The accessors hand out the registered descriptors, the same each time.
    struct Accessor {
        char const* name;
        Kiv::KivType* (*get)();
    };
    // The enumerations have free accessor functions, since an enumeration cannot have member
    // functions; the classes have static ones. Both kinds fit the same plain function pointer.
    Accessor const accessors[] = {
        {"Hardware::Sb820::Direction", &_fwkType_Direction},
        {"Hardware::Sb820::Polarity", &_fwkType_Polarity},
        {"Hardware::Sb820::Sb820Gpo", &Sb820Gpo::_fwkType},
        {"Hardware::Sb820::GpoHamImplPresentReactor", &GpoHamImplPresentReactor::_fwkType},
        {"Hardware::Sb820::Sb820GpoImpl", &Sb820GpoImpl::_fwkType},
        {"Hardware::Sb820::LedOffset", &LedOffset::_fwkType},
        {"Hardware::Sb820::LedBlock", &LedBlock::_fwkType},
        {"Hardware::Sb820::FanController", &FanController::_fwkType},
        {"Hardware::Sb820::Sb820TempInput", &_fwkType_Sb820TempInput},
        {"Hardware::Sb820::Sb820TempSensor", &Sb820TempSensor::_fwkType},
        {"Hardware::Sb820::OperationalMode", &_fwkType_OperationalMode},
        {"Hardware::Sb820::Sb820Config", &Sb820Config::_fwkType},
    };
    for (Accessor const& a : accessors)
        expectTrue(std::string(a.name) + ": accessor differs from the registered descriptor",
                   a.get() == Kiv::KivType::named(Kiv::String8(a.name)) && a.get() == a.get());

    // Registration is done once, at load: calling it again adds nothing.
    std::size_t const types = registry->registeredTypes().size();
    // Taken before the second call as a sample: attributes could be added again to an existing
    // descriptor without changing the number of types.
    std::size_t const gpoAttributes = Sb820Gpo::_fwkType()->attributes().size();
    registerTypes();
    expectEq("registered types after a second registerTypes", registry->registeredTypes().size(), types);
    expectEq("Sb820Gpo attributes after a second registerTypes", Sb820Gpo::_fwkType()->attributes().size(),
             gpoAttributes);

    // Introspection flags are six bits.
    Kiv::KivAttrIntrospectionFlags const widest(0x3F);
    expectEq("widest introspection flags", widest.value(), 0x3Fu);
    // 0x3F is 63, the largest value in six bits, and 0x40 is the first beyond it. Only a
    // RangeException is expected; an exception of an unrelated type would leave this function and
    // end the whole run.
    try {
        Kiv::KivAttrIntrospectionFlags const tooWide(0x40);
        expectTrue("introspection flags 0x40 accepted", false);
    } catch (Kiv::RangeException const& e) {
        expectEq("introspection flags refusal", std::string(e.what()),
                 std::string("KivAttrIntrospectionFlags::value > 0x3f not allowed"));
    }
}

// The registry walk reports the same: the twelve in order, with the kind,
// base and constructor parameters of each, and every own row as registered.
void checkRegistryWalk() {
    std::vector<RegistryWalkType> walk;
    for (RegistryWalkType const& t : registryWalk())
        if (str(t.qualifiedName).rfind("Hardware::Sb820::", 0) == 0) walk.push_back(t);
    expectEq("types in the walk", walk.size(), expectedTypes.size());
    // The two lists are matched by position. One type missing in the middle therefore makes every
    // later row differ as well, so read the count and the first name mismatch before the others.
    for (std::size_t i = 0; i < walk.size() && i < expectedTypes.size(); ++i) {
        Type const& row = expectedTypes[i];
        RegistryWalkType const& t = walk[i];
        std::string const what = std::string("walk ") + row.qualifiedName;
        expectEq(what + " name", str(t.qualifiedName), std::string(row.qualifiedName));
        expectEq(what + " kind", str(t.kind),
                 std::string(row.kind == Kind::neither ? "other" : kindName(row.kind)));
        // The walk gives an empty text for a type without a base, whereas typeNameOf gives
        // "(none)".
        expectEq(what + " base", str(t.base), std::string(row.base ? row.base : ""));
        // Splits the name and type pairs into two lists, the form that checkParameters takes from
        // a descriptor.
        std::vector<Kiv::String8> names, types;
        for (RegistryWalkParameter const& p : t.constructorParameters) {
            names.push_back(p.name);
            types.push_back(p.type);
        }
        checkParameters(what + " constructor", names, types, row.constructorParameters);
        // Looks up each own row by name, so neither the order nor further attributes in the walk
        // matter here; checkType compares the complete list.
        for (Attr const& a : row.attributes) {
            auto found = std::find_if(t.attributes.begin(), t.attributes.end(),
                                      [&](RegistryWalkAttribute const& w) { return str(w.name) == a.name; });
            if (found == t.attributes.end()) {
                expectTrue(what + "." + a.name + ": missing", false);
                continue;
            }
            std::string const at = what + "." + a.name;
            expectEq(at + " id", found->id, a.id);
            expectEq(at + " type", str(found->type), std::string(a.type));
            expectHex(at + " flag word 1", found->flags.word1, a.flags.word1);
            expectHex(at + " flag word 2", found->flags.word2, a.flags.word2);
            expectEq(at + " introspection flags", found->introspectionFlags, a.flags.introspection);
        }
    }
}

// An entity names each attribute id of its registered type as the registry
// does (attributeString), its own ids and those its bases name alike.
void checkAttributeNames() {
    // Builds one object for each of the six entity rows of the table, because attributeString is
    // asked of an instance and not of a type. The Ptr variables keep the objects alive while the
    // array below holds plain pointers to them.
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("names");
    Kiv::Ptr<Sb820Gpo> gpo(new Sb820Gpo("g", output, nullptr, 1, activeHi));
    Kiv::Ptr<Sb820GpoImpl> impl(new Sb820GpoImpl("i", output, activeHi));
    Kiv::Ptr<LedBlock> block(new LedBlock("b", 1, 2, nullptr));
    Kiv::Ptr<FanController> fan(new FanController("f"));
    Kiv::Ptr<Sb820TempSensor> sensor(
        new Sb820TempSensor(Hardware::SensorId{}, Hardware::SensorId{}, nullptr, nullptr, temp1));
    Kiv::Entity const* const entities[] = {config.ptr(), gpo.ptr(), impl.ptr(), block.ptr(), fan.ptr(), sensor.ptr()};
    for (Kiv::Entity const* e : entities) {
        Kiv::KivType const* type = e->fwkType();
        for (Type const& row : expectedTypes) {
            // Finds the object's row by the address of its descriptor, so the array above need not
            // follow the order of the table.
            if (type != Kiv::KivType::named(Kiv::String8(row.qualifiedName))) continue;
            for (Attr const& a : row.attributes)
                if (a.id != 0)
                    expectEq(std::string(row.qualifiedName) + " attributeString(" + std::to_string(a.id) + ")",
                             str(e->attributeString(a.id)), std::string(a.name));
        }
    }
}

// ---- The .kiv.type section of the installed file ----------------------

struct SectionName {
    std::size_t offset;
    char const* text;
};
// Each name takes its length plus one zero byte: Direction has 26 characters and so Polarity
// starts at 0x1B. The start is further on in four places, each a multiple of 32: Sb820Gpo ends
// before 0x4F, yet the next name starts at 0x60. The others are 0xE0, 0x100 and 0x160.
SectionName const sectionNames[] = {
    {0x000, "Hardware::Sb820::Direction"},       {0x01B, "Hardware::Sb820::Polarity"},
    {0x035, "Hardware::Sb820::Sb820Gpo"},        {0x060, "Hardware::Sb820::GpoHamImplPresentReactor"},
    {0x08A, "Hardware::Sb820::Sb820GpoImpl"},    {0x0A8, "Hardware::Sb820::LedOffset"},
    {0x0C3, "Hardware::Sb820::LedBlock"},        {0x0E0, "Hardware::Sb820::FanController"},
    {0x100, "Hardware::Sb820::Sb820TempInput"},  {0x120, "Hardware::Sb820::Sb820TempSensor"},
    {0x160, "Hardware::Sb820::OperationalMode"}, {0x181, "Hardware::Sb820::Sb820Config"},
};
// The last name starts at 0x181 and has 28 characters; with its zero byte it ends at 0x19E.
constexpr std::size_t sectionSize = 0x19E;

// Reads the file from disk, not the loaded image. The steps build on each other: the header must
// be sound before the section table is read, and the section must be unique and of the right size
// before its bytes are compared.
void checkTypeSection(std::string const& libraryFile) {
    std::ifstream in(libraryFile, std::ios::binary);
    // These iterators deliver every byte, including those that formatted input would skip as
    // blanks. A file that cannot be opened gives an empty vector, which the size check below
    // reports.
    std::vector<char> const file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Elf64_Ehdr header;
    if (file.size() < sizeof header) {
        expectTrue("cannot read " + libraryFile, false);
        return;
    }
    std::memcpy(&header, file.data(), sizeof header);
    // After this test the whole section table lies inside the file and the index of the name table
    // is below the section count, which section() relies on. A file with no sections is refused
    // too, because any index is then at or above the count.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff + std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > file.size() ||
        header.e_shstrndx >= header.e_shnum) {
        expectTrue(libraryFile + ": not a 64-bit ELF file with section headers", false);
        return;
    }
    // Takes an index below e_shnum and does not check it. The header is copied out with memcpy
    // because its place in the byte buffer need not be aligned for the struct.
    auto section = [&](std::size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    Elf64_Shdr const names = section(header.e_shstrndx);
    std::vector<Elf64_Shdr> found;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr const s = section(i);
        // A name offset beyond the name table cannot be looked up, so that section is passed over.
        if (s.sh_name >= names.sh_size) continue;
        char const* name = file.data() + names.sh_offset + s.sh_name;
        if (std::strcmp(name, ".kiv.type") == 0) found.push_back(s);
    }
    expectEq(".kiv.type sections", found.size(), 1u);
    if (found.size() != 1) return;
    Elf64_Shdr const s = found.front();
    expectEq(".kiv.type type", s.sh_type, std::uint32_t(SHT_PROGBITS));
    // Only these two flags are looked at; further flags on the section are not a mismatch.
    expectEq(".kiv.type allocated and writable", s.sh_flags & (SHF_ALLOC | SHF_WRITE),
             std::uint64_t(SHF_ALLOC | SHF_WRITE));
    expectEq(".kiv.type alignment", s.sh_addralign, 32u);
    expectEq(".kiv.type address modulo 32", s.sh_addr % 32, 0u);
    expectEq(".kiv.type size", s.sh_size, sectionSize);
    if (s.sh_size != sectionSize || s.sh_offset + s.sh_size > file.size()) return;

    // Starts as all zeros, so the terminators and the gaps between names are expected to be zero
    // bytes. Each replace swaps in as many characters as it takes out, which keeps the length and
    // the later offsets unchanged.
    std::string expected(sectionSize, '\0');
    for (SectionName const& n : sectionNames) expected.replace(n.offset, std::strlen(n.text), n.text);
    std::string const actual(file.data() + s.sh_offset, sectionSize);
    for (std::size_t i = 0; i < sectionSize; ++i)
        if (actual[i] != expected[i]) {
            expectEq(".kiv.type byte " + std::to_string(i), int(actual[i]), int(expected[i]));
            // Only the first difference is reported, since one shifted name would otherwise add a
            // failure for nearly every byte after it.
            break;
        }
    // What a reader of the section takes from it: the runs of non-zero bytes.
    std::vector<std::string> runs;
    std::istringstream split(actual);
    // A gap of several zero bytes yields empty pieces, which are dropped; what remains is one text
    // per name.
    for (std::string run; std::getline(split, run, '\0');)
        if (!run.empty()) runs.push_back(run);
    std::vector<std::string> typeNames;
    for (Type const& t : expectedTypes) typeNames.emplace_back(t.qualifiedName);
    expectTrue(".kiv.type does not list the registered types in order", runs == typeNames);
}

// ---- Text forms ---------------------------------------------------------

// The junk refusal of read(text): "junk at column <first unread> deserializing
// <text>", exception id 12 only, flag set.
void expectJunkAt(std::string const& what, Kiv::String8 const& text, std::size_t column,
                  std::function<void(Kiv::String8 const&)> const& read) {
    // The column counts from 0 and equals the length of the part that could be read: five valid
    // characters followed by ")" must be refused at column 5. Reading without an exception is a
    // failure, and an exception that is not a RangeException passes through to the caller.
    try {
        read(text);
        expectTrue(what + ": \"" + str(text) + "\" read without a refusal", false);
    } catch (Kiv::RangeException const& e) {
        expectEq(what + " refusal", std::string(e.what()),
                 "junk at column " + std::to_string(column) + " deserializing " + str(text));
        expectTrue(what + ": refusal ids are not {12}", e.exceptionIds() == Kiv::ExceptionIds(12));
        expectTrue(what + ": refusal flag clear", e.flag());
    }
}

template <class E>
void checkEnumerationText(char const* name, std::initializer_list<E> values) {
    // Each value is turned into its plain and its quoted text, and both must read back to the same
    // value. Then a character is added to each form, and the refusal must point at exactly that
    // character.
    for (E v : values) {
        std::string const what = std::string(name) + " " + str(stringValue(v));
        Kiv::String8 const plain = stringValue(v);
        Kiv::String8 const quoted = valueToStrep(v);
        expectEq(what + " from its text", unsigned(Kiv::strepToValue<E>(plain)), unsigned(v));
        expectEq(what + " from its quoted text", unsigned(Kiv::strepToValue<E>(quoted)), unsigned(v));
        auto read = [](Kiv::String8 const& t) { Kiv::strepToValue<E>(t); };
        expectJunkAt(what, plain + ")", plain.size(), read);
        expectJunkAt(what, plain + " ", plain.size(), read);   // a blank is not trimmed
        expectJunkAt(what, quoted + "x", quoted.size(), read);
    }
}

void checkTextForms() {
    checkEnumerationText("Direction", {input, output});
    checkEnumerationText("Polarity", {activeLo, activeHi});
    checkEnumerationText("Sb820TempInput", {tempInt, temp0, temp1, temp2, temp3});
    checkEnumerationText("OperationalMode", {normalMode, diagsMode});

    // The value form with an empty field list must give a default LedOffset.
    Kiv::String8 const offsetText = "Value('Hardware::Sb820::LedOffset', **{ })";
    expectTrue("LedOffset from its value form", Kiv::strepToValue<LedOffset>(offsetText) == LedOffset());
    expectJunkAt("LedOffset", offsetText + "!", offsetText.size(),
                 [](Kiv::String8 const& t) { Kiv::strepToValue<LedOffset>(t); });

    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("consumer");
    Kiv::Ptr<Sb820Gpo> gpo = config->gpoIs("fan0", output, nullptr, 5, activeHi);
    Kiv::Ptr<LedBlock> block = config->ledBlockIs("power", 0x40, 0x41, nullptr);
    Kiv::String8 const gpoText = Kiv::valueToStrep(gpo);
    // Compares pointers: the text of a reference must lead back to the very same living object,
    // not to an equal copy. The config, gpo and block variables hold the objects while their texts
    // are read.
    expectTrue("Sb820Gpo reference round trip", Kiv::strepToValue<Kiv::Ptr<Sb820Gpo>>(gpoText) == gpo);
    expectTrue("LedBlock reference round trip",
               Kiv::strepToValue<Kiv::Ptr<LedBlock>>(Kiv::valueToStrep(block)) == block);
    expectTrue("Sb820Config reference round trip",
               Kiv::strepToValue<Kiv::Ptr<Sb820Config>>(Kiv::valueToStrep(config)) == config);
    expectJunkAt("Sb820Gpo reference", gpoText + ")", gpoText.size(),
                 [](Kiv::String8 const& t) { Kiv::strepToValue<Kiv::Ptr<Sb820Gpo>>(t); });
}

} // namespace

// Returns 0 when everything matched. The file name serves only the section check; the others ask
// the library loaded in this process, so the caller has to pass the file of that same library for
// the results to belong together.
int checkRegistry(std::string const& libraryFile) {
    failures = 0;
    checkRegistryContent();
    checkRegistryWalk();
    checkAttributeNames();
    checkTypeSection(libraryFile);
    checkTextForms();
    return failures;
}
