// The registration handlers: what the registry records, in what order, and
// what it refuses.
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/IntrospectionReactor.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kiv::AttrKind;
using Kiv::IntrospectionReactor;
using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;
using Kiv::String8;

// Plays the part of a library registering its types, then asks the registry what it recorded. Name
// spaces and types open nested scopes that handleScopeExit closes from the innermost outwards,
// while an attribute opens a context of its own that handleAttrContextExit closes. The fixture
// runs one complete registration of two types before each of its tests; the remaining tests use a
// fresh registry or the global one to check refusals and shared state. Order matters throughout,
// so attribute lists are compared as sequences of names.
std::vector<String8> namesOf(std::vector<Ptr<KivAttr>> const& attributes) {
    std::vector<String8> names;
    for (auto const& a : attributes) names.push_back(a->name());
    return names;
}

// Two types registered the way a library registers its own: name spaces,
// each type with its base's attributes copied first, then its own.
struct Registration : ::testing::Test {
    Ptr<IntrospectionReactor> registry{new IntrospectionReactor};
    Ptr<KivType> first{new KivType("First", nullptr, nullptr, 0)};
    Ptr<KivType> second{new KivType("Second", nullptr, Kiv::Entity::_fwkType(), 0)};

    void SetUp() override {
        // The second name space opens inside the first, so types registered from here on are
        // qualified with Hardware::Sb820.
        registry->handleNameSpace("Hardware");
        registry->handleNameSpace("Sb820");

        registry->handleType(first.ptr(), nullptr);
        // Defines the attribute on the type, records it in the registry and opens its context in
        // one call, so no handleAttr is needed, but the context still has to be closed. The last
        // two arguments are the introspection flags, 8, and the id, 259.
        registry->defNoninstantiatingAttr(first.ptr(), "doSet", Kiv::Builtin<void*>::_fwkType(), nullptr,
                                          Kiv::attrFlagsOf(AttrKind::operation), 8, 259);
        registry->handleAttrContextExit();
        registry->handleScopeExit();

        registry->handleType(second.ptr(), Kiv::Entity::_fwkType());
        for (Ptr<KivAttr> const& inherited : Kiv::Entity::_fwkType()->attributes()) {
            // The copy is owned by the derived type; Entity's own attribute is left as it is.
            Ptr<KivAttr> copy(new KivAttr(*inherited, second.ptr()));
            // Both steps are needed: the queue puts the copy in the type's list, and handleAttr
            // puts it in the registry's record. The tests check the two lists separately.
            second->attributeQEnq(copy);
            registry->handleAttr(copy.ptr());
            registry->handleAttrContextExit();
        }
        // attrIs already enters the attribute in the type's table. Queueing it again below must
        // not list it twice: the tests expect "ham" once, at the end.
        Ptr<KivAttr> owned = second->attrTable()->attrIs("ham", nullptr, nullptr, nullptr,
                                                         Kiv::attrFlagsOf(AttrKind::ownedChild), 386);
        owned->introspectionFlagsIs(2);
        second->attributeQEnq(owned);
        registry->handleAttr(owned.ptr());
        registry->handleAttrContextExit();
        registry->handleScopeExit();

        // Both types have closed their own scopes by now; these two calls close Sb820 and then
        // Hardware, which leaves the open scope empty.
        registry->handleScopeExit();
        registry->handleScopeExit();
    }
};

TEST_F(Registration, WalkListsTypesInOrderInsideTheirNameSpaces) {
    // Name spaces are recorded by qualified name, the outer one first.
    EXPECT_EQ(registry->nameSpaces(), (std::vector<String8>{"Hardware", "Hardware::Sb820"}));
    auto const& types = registry->registeredTypes();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].type, first.ptr());
    EXPECT_EQ(types[0].qualifiedName, "Hardware::Sb820::First");
    EXPECT_EQ(types[0].nameSpace, "Hardware::Sb820");
    EXPECT_EQ(types[1].type, second.ptr());
    EXPECT_EQ(types[1].base, Kiv::Entity::_fwkType());
    EXPECT_EQ(second->qualifiedName(), "Hardware::Sb820::Second");
    EXPECT_EQ(registry->openScope(), "");

    EXPECT_EQ(namesOf(types[0].attributes), (std::vector<String8>{"doSet"}));
    std::vector<String8> expected;
    // The expected names are taken from Entity's own table, so this test keeps working when Entity
    // gains or loses an attribute. "ham" comes last because it was added after the copies.
    for (Kiv::AttrDef const& row : Kiv::Entity::attrTable) expected.push_back(row.name);
    expected.push_back("ham");
    EXPECT_EQ(namesOf(types[1].attributes), expected);
    EXPECT_EQ(namesOf(second->attributes()), expected);
}

TEST_F(Registration, TypesAreFoundByQualifiedNameOrNotAtAll) {
    EXPECT_EQ(registry->type("Hardware::Sb820::Second"), second.ptr());
    // The bare name is not enough for a lookup, and an unknown name answers null instead of
    // throwing.
    EXPECT_EQ(registry->type("Second"), nullptr);
    EXPECT_EQ(registry->type("Hardware::Sb820::Third"), nullptr);
    ASSERT_NE(registry->registeredType(first.ptr()), nullptr);
    // Entity served as a base but was not itself registered here, so there is no record of it.
    EXPECT_EQ(registry->registeredType(Kiv::Entity::_fwkType()), nullptr);
}

TEST_F(Registration, DefinedAttributesKeepTheirFlagsAndAreFoundByNameAndId) {
    KivAttr* doSet = first->attribute("doSet");
    ASSERT_NE(doSet, nullptr);
    EXPECT_EQ(first->attribute(259), doSet);
    EXPECT_EQ(doSet->owner(), first.ptr());
    EXPECT_EQ(doSet->flags(), (Kiv::AttrFlags{0x20001, 0x400}));
    EXPECT_EQ(doSet->introspectionFlags(), 8u);
    EXPECT_EQ(doSet->type(), Kiv::Builtin<void*>::_fwkType());
    // Copies belong to the derived type; the base's own stay with the base.
    KivAttr* name = second->attribute("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->owner(), second.ptr());
    // The same name leads to two different objects, one for each type.
    EXPECT_NE(name, Kiv::Entity::_fwkType()->attribute("name"));
    EXPECT_EQ(second->attribute(386)->introspectionFlags(), 2u);
}

TEST_F(Registration, ATypeRegisteredAgainIsOnlyReopened) {
    // All scopes are closed at this point, yet the type reopens under the qualified name it was
    // first given. No second record is made, but the scope is open again and needs its own exit.
    registry->handleType(first.ptr(), nullptr);
    EXPECT_EQ(registry->registeredTypes().size(), 2u);
    EXPECT_EQ(registry->openScope(), "Hardware::Sb820::First");
    registry->handleScopeExit();
}

TEST(IntrospectionReactor, RefusesToCloseWhatIsNotOpen) {
    Ptr<IntrospectionReactor> registry(new IntrospectionReactor);
    EXPECT_THROW(registry->handleScopeExit(), Kiv::RangeException);
    EXPECT_THROW(registry->handleAttrContextExit(), Kiv::RangeException);
    registry->handleNameSpace("Hardware");
    registry->handleScopeExit();
    // One exit matches the one name space; a further one is refused just as on a fresh registry.
    EXPECT_THROW(registry->handleScopeExit(), Kiv::RangeException);
}

TEST(IntrospectionReactor, RefusesIntrospectionFlagsAboveSixBitsAndDefinesNothing) {
    Ptr<IntrospectionReactor> registry(new IntrospectionReactor);
    Ptr<KivType> type(new KivType("T", nullptr, nullptr, 0));
    registry->handleType(type.ptr(), nullptr);
    try {
        // Six bits hold at most 0x3F, so 0x40 is the first value refused. The checks below show
        // that neither the type nor the registry keeps anything of the failed definition.
        registry->defNoninstantiatingAttr(type.ptr(), "x", nullptr, nullptr, {}, 0x40, 300);
        FAIL() << "0x40 accepted";
    } catch (Kiv::RangeException const& e) {
        EXPECT_STREQ(e.what(), "KivAttrIntrospectionFlags::value > 0x3f not allowed");
    }
    EXPECT_EQ(type->attribute("x"), nullptr);
    EXPECT_TRUE(registry->registeredTypes()[0].attributes.empty());
    // The largest allowed value, 0x3F, is accepted and kept whole.
    EXPECT_EQ(registry->defNoninstantiatingAttr(type.ptr(), "y", nullptr, nullptr, {}, 0x3F, 301)->introspectionFlags(),
              0x3Fu);
    registry->handleAttrContextExit();
}

TEST(IntrospectionReactor, GlobalRegistryIsOneAndItsReadinessIsSettable) {
    Ptr<IntrospectionReactor> registry = IntrospectionReactor::global();
    EXPECT_EQ(registry, IntrospectionReactor::global());
    // The global registry survives the release of this local reference because it is
    // nondestructing.
    EXPECT_TRUE(registry->isNondestructing());
    EXPECT_TRUE(registry->ready());
    registry->readyIs(false);
    EXPECT_FALSE(IntrospectionReactor::global()->ready());
    // The flag belongs to the whole process, so it is set back for whatever runs next.
    registry->readyIs(true);
    EXPECT_TRUE(IntrospectionReactor::global()->ready());
}

} // namespace
