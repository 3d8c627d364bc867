// The descriptors of the platform's own types: found by name, built from
// their classes' attribute tables with the base's attributes first, and
// answering fwkType() for objects of their classes.
#include <Environment/Temperature/TempSensorConfig.h>
#include <Fru/ActiveType.h>
#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>
#include <Fru/Ham.h>
#include <Fru/HamImpl.h>
#include <Fru/HamType.h>
#include <Fru/PciHam.h>
#include <Hardware/FanController/ControllerConfig.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>
#include <Hardware/TempSensor/RemoteDiodeConfig.h>
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/ActivityConfig.h>
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/KivType.h>
#include <Kiv/NotifieeConst.h>
#include <Units/Celsius.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

using Kiv::KivType;
using Kiv::Ptr;
using Kiv::String8;

// Checks each descriptor from two sides: the accessor a class or enum offers and the text lookup
// KivType::named. Expected attribute orders are read from the classes' own attrTable rows, so a
// row added to one of those tables needs no change here, while single ids, flags and sizes are
// checked against literals. Descriptors are compared by address, which works only because repeated
// calls of an accessor return the same object. The last test goes the other way, from live objects
// to descriptors, with some classes declared here that have none of their own.
struct Named {
    char const* name;
    KivType* (*type)();
};

TEST(PlatformTypes, EachIsFoundByItsQualifiedName) {
    // One descriptor may answer to two names: "bool" and "Kiv::Builtin<bool>" must give the same
    // address, and so must "U32" and "Kiv::Builtin<unsigned int>". The table holds the accessors,
    // not their results, so that the loop can call each one twice.
    Named const cases[] = {
        {"Kiv::PtrInterface", &Kiv::PtrInterface::_fwkType},
        {"Kiv::Entity", &Kiv::Entity::_fwkType},
        {"Kiv::PtrInterface::NotifieeConst", &Kiv::PtrInterface::NotifieeConst::_fwkType},
        {"Kiv::Entity::NotifieeConst", &Kiv::Entity::NotifieeConst::_fwkType},
        {"Kiv::ActivityConfig", &Kiv::ActivityConfig::_fwkType},
        {"Kiv::Builtin<bool>", &Kiv::Builtin<bool>::_fwkType},
        {"bool", &Kiv::Builtin<bool>::_fwkType},
        {"Kiv::Builtin<unsigned int>", &Kiv::Builtin<unsigned int>::_fwkType},
        {"U32", &Kiv::Builtin<unsigned int>::_fwkType},
        {"Kiv::Builtin<void*>", &Kiv::Builtin<void*>::_fwkType},
        {"Kiv::Name", &Kiv::Builtin<Kiv::Name>::_fwkType},
        {"Kiv::String", &Kiv::Builtin<Kiv::String8>::_fwkType},
        {"Fru::Gpo", &Fru::Gpo::_fwkType},
        {"Fru::GpoImpl", &Fru::GpoImpl::_fwkType},
        {"Fru::Ham", &Fru::Ham::_fwkType},
        {"Fru::PciHam", &Fru::PciHam::_fwkType},
        {"Fru::HamImpl", &Fru::HamImpl::_fwkType},
        {"Fru::HamType", &Fru::_fwkType_HamType},
        {"Fru::ActiveType", &Fru::_fwkType_ActiveType},
        {"Hardware::FanController::ControllerConfig", &Hardware::FanController::ControllerConfig::_fwkType},
        {"Hardware::TempSensor::RemoteDiodeConfig", &Hardware::TempSensor::RemoteDiodeConfig::_fwkType},
        {"Hardware::Led::LedConfig", &Hardware::Led::LedConfig::_fwkType},
        {"Hardware::SensorId", &Hardware::SensorId::_fwkType},
        {"Environment::Temperature::TempSensorConfig", &Environment::Temperature::TempSensorConfig::_fwkType},
        {"Inventory::PciAddress", &Inventory::PciAddress::_fwkType},
        {"Inventory::PciId", &Inventory::PciId::_fwkType},
    };
    for (Named const& c : cases) {
        KivType* type = c.type();
        // Stops the test at the first null, because the pointer is dereferenced below; the
        // streamed name tells which row failed.
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(KivType::named(c.name), type) << c.name;
        EXPECT_EQ(c.type(), type) << c.name << ": a second call makes another";
        EXPECT_TRUE(type->isNondestructing()) << c.name;
    }
    // A lookup needs the full scope, so "Gpo" must not find Fru::Gpo, and a template instance
    // without a descriptor gives null, not another builtin.
    for (char const* absent : {"Fru::Nothing", "Gpo", "", "Kiv::Builtin<int>"})
        EXPECT_EQ(KivType::named(absent), nullptr) << absent;
}

TEST(PlatformTypes, KindScopeAndSizeAreThoseOfTheClass) {
    // name() holds only the last part and scope() the enclosing class. The base here has the same
    // short name, "NotifieeConst", so only the address tells the two apart.
    KivType* notifiee = Kiv::Entity::NotifieeConst::_fwkType();
    EXPECT_EQ(notifiee->name(), "NotifieeConst");
    EXPECT_EQ(notifiee->scope(), Kiv::Entity::_fwkType());
    EXPECT_EQ(notifiee->base(), Kiv::PtrInterface::NotifieeConst::_fwkType());
    EXPECT_FALSE(notifiee->isEntity());
    EXPECT_FALSE(notifiee->isValue());

    EXPECT_TRUE(Fru::Gpo::_fwkType()->isEntity());
    EXPECT_EQ(Fru::PciHam::_fwkType()->size(), sizeof(Fru::PciHam));
    EXPECT_TRUE(Inventory::PciId::_fwkType()->isValue());
    // Reached through the alias, so this is the size of the unsigned int described: 4 bytes.
    EXPECT_EQ(Kiv::KivType::named("U32")->size(), 4u);

    KivType* hamType = Fru::_fwkType_HamType();
    EXPECT_TRUE(hamType->isEnumType());
    ASSERT_NE(hamType->valAttr(), nullptr);
    EXPECT_EQ(hamType->valAttr()->name(), "value");
    // An enum's enumerators are found like attributes, with the enumerator's value as the id.
    EXPECT_EQ(hamType->attribute(Fru::pciResourceHam)->name(), "pciResourceHam");
}

// Keeps the order of attributes(), so comparing two such lists checks order and count as well as
// the names.
std::vector<String8> namesOf(KivType const& type) {
    std::vector<String8> names;
    for (auto const& a : type.attributes()) names.push_back(a->name());
    return names;
}
// Joins the tables in the order given; the caller must therefore pass the root's table first and
// the type's own last.
std::vector<String8> rowNames(std::initializer_list<Kiv::AttrTableView> tables) {
    std::vector<String8> names;
    for (auto table : tables)
        for (auto const& row : table) names.push_back(row.name);
    return names;
}

TEST(PlatformTypes, BaseAttributesComeFirstInTheBasesOrder) {
    // Each table holds one class's own rows, so all three levels have to be named. An attribute
    // copied twice or left out changes the length and fails.
    EXPECT_EQ(namesOf(*Fru::PciHam::_fwkType()),
              rowNames({Kiv::Entity::attrTable, Fru::Ham::attrTable, Fru::PciHam::attrTable}));
    EXPECT_EQ(namesOf(*Fru::Gpo::_fwkType()), rowNames({Kiv::Entity::attrTable, Fru::Gpo::attrTable}));
    // Entity's observer adds no rows of its own: the inherited ones are the whole list.
    EXPECT_EQ(namesOf(*Kiv::Entity::NotifieeConst::_fwkType()),
              rowNames({Kiv::PtrInterface::NotifieeConst::notifieeAttrTable}));
    // The copy is the derived type's own.
    EXPECT_EQ(Fru::PciHam::_fwkType()->attribute("offset")->owner(), Fru::PciHam::_fwkType());
    // The base keeps its own "offset" too, so deriving a type must not move the attribute or
    // change its owner.
    EXPECT_EQ(Fru::Ham::_fwkType()->attribute("offset")->owner(), Fru::Ham::_fwkType());
}

TEST(PlatformTypes, AttributesCarryTheirRowsIdKindAndType) {
    KivType* gpoImpl = Fru::GpoImpl::_fwkType();
    // Found by id here and by name elsewhere; both lookups are answered by the type that owns the
    // attribute.
    Kiv::KivAttr* doRead = gpoImpl->attribute(Fru::GpoImpl::AttrId::doRead);
    ASSERT_NE(doRead, nullptr);
    EXPECT_EQ(doRead->name(), "doRead");
    EXPECT_EQ(doRead->flags(), Kiv::attrFlagsOf(Kiv::AttrKind::operation));
    EXPECT_EQ(doRead->introspectionFlags(), 8u);
    EXPECT_EQ(doRead->type(), Kiv::Builtin<void*>::_fwkType());
    // An inherited attribute keeps the id it has in the base.
    EXPECT_EQ(gpoImpl->attribute(Kiv::Entity::AttrId::name)->name(), "name");
    // An id or a name the type does not have gives null.
    EXPECT_EQ(gpoImpl->attribute(386), nullptr);
    EXPECT_EQ(gpoImpl->attribute("doSetOutputHigh"), nullptr);

    // Types named by text resolve to their descriptors, from any library.
    EXPECT_EQ(Fru::Gpo::_fwkType()->attribute("impl")->type(), gpoImpl);
    EXPECT_EQ(Fru::Gpo::_fwkType()->attribute("activeType")->type(), Fru::_fwkType_ActiveType());
    EXPECT_EQ(Fru::PciHam::_fwkType()->attribute("address")->type(), Inventory::PciAddress::_fwkType());
    EXPECT_EQ(Hardware::TempSensor::RemoteDiodeConfig::_fwkType()->attribute("offset")->type(),
              Units::Celsius::_fwkType());
}

TEST(PlatformTypes, DerivedTypesAreListedOnTheirBase) {
    auto const& fromEntity = Kiv::Entity::_fwkType()->derivedTypes();
    // Membership only, since other types may derive from Entity as well.
    for (KivType* derived : {Fru::Gpo::_fwkType(), Fru::Ham::_fwkType(), Hardware::Led::LedConfig::_fwkType()})
        EXPECT_NE(std::find(fromEntity.begin(), fromEntity.end(), derived), fromEntity.end()) << derived->name();
    // Compared whole, so another descriptor deriving from Ham in this program would fail it.
    // PciHam stands on Ham's list as a direct child.
    EXPECT_EQ(Fru::Ham::_fwkType()->derivedTypes(), (std::vector<KivType*>{Fru::PciHam::_fwkType()}));
    EXPECT_TRUE(Fru::PciHam::_fwkType()->derivedTypes().empty());
}

// Classes the registry does not know, resolved to their nearest known ancestor.
struct TestGpo : Fru::Gpo {
    using Fru::Gpo::Gpo;
    // Overridden with an empty body, as the test asks the object for nothing but its type.
    void doMakeImpl() override {}
};
struct TestObserver : Kiv::Entity::NotifieeConst {};
struct TestCounted : Kiv::PtrInterface {};

TEST(PlatformTypes, FwkTypeAnswersTheClassOrItsNearestRegisteredAncestor) {
    Ptr<Fru::PciHam> pci(new Fru::PciHam("sb820", 0, 4096, "", "sb820", "", {}, {}, false));
    Ptr<Fru::Ham> ham(new Fru::Ham("w", Fru::memoryHam, nullptr, 0, 16, ""));
    Ptr<TestGpo> gpo(new TestGpo("fan0"));
    Ptr<TestObserver> observer(new TestObserver);
    Ptr<TestCounted> counted(new TestCounted);
    EXPECT_EQ(pci->fwkType(), Fru::PciHam::_fwkType());
    // Through a base reference the answer must still follow the object's real class, not the
    // reference's.
    EXPECT_EQ(static_cast<Kiv::PtrInterface const&>(*pci).fwkType(), Fru::PciHam::_fwkType());
    EXPECT_EQ(ham->fwkType(), Fru::Ham::_fwkType());
    // TestGpo has no descriptor, so the search goes one step up, to Fru::Gpo. TestCounted below
    // ends at the root, PtrInterface.
    EXPECT_EQ(gpo->fwkType(), Fru::Gpo::_fwkType());
    EXPECT_EQ(observer->fwkType(), Kiv::Entity::NotifieeConst::_fwkType());
    EXPECT_EQ(counted->fwkType(), Kiv::PtrInterface::_fwkType());
}

} // namespace
