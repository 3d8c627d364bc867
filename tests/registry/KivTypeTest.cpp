// Descriptors and their attribute tables.
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kiv::AttrKind;
using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;
using Kiv::String8;

// Checks type descriptors and the attribute tables they carry: defining, finding, replacing,
// removing and copying attributes, and what becomes of a descriptor when its references go. The
// table and the type are two views of one store, so a change made through the table is seen by
// lookups on the type. Attributes can be reached by name, by id and by position, and the tests
// make sure the three agree after each kind of change. Positions are compared through the list of
// names, since definition order has to be kept.
std::vector<String8> namesOf(KivType const& type) {
    std::vector<String8> names;
    for (auto const& a : type.attributes()) names.push_back(a->name());
    return names;
}

struct Table : ::testing::Test {
    Ptr<KivType> type{new KivType("T", nullptr, nullptr, 0)};
    // Must be declared after the type, because members are initialised in declaration order and
    // this reference comes from it.
    KivAttr& table = *type->attrTable();
    // Fixes everything but the name and id, for tests where just identity and position matter.
    Ptr<KivAttr> define(char const* name, Kiv::AttributeId id) {
        return table.attrIs(name, Kiv::Builtin<bool>::_fwkType(), nullptr, nullptr,
                            Kiv::attrFlagsOf(AttrKind::settableValue), id);
    }
};

TEST_F(Table, AttrIsDefinesAttrDelRemovesAndLookupsAnswerNullWhenAbsent) {
    Ptr<KivAttr> key = define("name", 133);
    // The third argument is the key attribute, here the "name" defined just above; introspection
    // flags cannot be passed and start at 0.
    Ptr<KivAttr> gpo = table.attrIs("gpo", nullptr, key.ptr(), nullptr, Kiv::attrFlagsOf(AttrKind::ownedCollection), 259);
    EXPECT_EQ(gpo->owner(), type.ptr());
    EXPECT_EQ(gpo->keyAttr(), key.ptr());
    EXPECT_EQ(gpo->introspectionFlags(), 0u);
    EXPECT_EQ(table.attr("gpo"), gpo.ptr());
    EXPECT_EQ(type->attribute(259), gpo.ptr());
    EXPECT_EQ(table.attr("led"), nullptr);
    EXPECT_EQ(table.attr(260), nullptr);

    // Removal hands back the attribute, so a caller can go on using it, and takes it out of the
    // name and id lookups alike. Removing it a second time answers null.
    EXPECT_EQ(table.attrDel("gpo"), gpo);
    EXPECT_EQ(table.attr("gpo"), nullptr);
    EXPECT_EQ(table.attr(259), nullptr);
    EXPECT_EQ(table.attrDel("gpo"), nullptr);
    EXPECT_EQ(namesOf(*type), (std::vector<String8>{"name"}));
}

TEST_F(Table, RedefinitionKeepsThePlaceAndDelThenDefineMovesToTheEnd) {
    define("a", 1);
    define("b", 2);
    define("c", 3);
    // Defining an existing name puts a new object in the old one's place. The name and the id must
    // both lead to the new object, or one lookup would return a stale attribute.
    Ptr<KivAttr> b2 = define("b", 2);
    EXPECT_EQ(namesOf(*type), (std::vector<String8>{"a", "b", "c"}));
    EXPECT_EQ(table.attr("b"), b2.ptr());
    EXPECT_EQ(table.attr(2), b2.ptr());

    // Deleting first gives up the place: "a" was first and, once defined again, comes last.
    table.attrDel("a");
    define("a", 1);
    EXPECT_EQ(namesOf(*type), (std::vector<String8>{"b", "c", "a"}));
}

TEST_F(Table, IdSharedByTwoAttributesFindsTheLatestAndTheOtherOnceItGoes) {
    Ptr<KivAttr> first = define("kivFwkActivity", 0);
    // Id 0 now belongs to two attributes. The lookup prefers the later one but must fall back to
    // the earlier one when that is deleted, so removal cannot simply drop the id.
    Ptr<KivAttr> second = define("hasNotificationActiveIs", 0);
    EXPECT_EQ(table.attr(0), second.ptr());
    table.attrDel("hasNotificationActiveIs");
    EXPECT_EQ(table.attr(0), first.ptr());
}

TEST_F(Table, IntrospectionFlagsAboveSixBitsAreRefusedAndTheOldOnesKept) {
    Ptr<KivAttr> a = define("a", 1);
    a->introspectionFlagsIs(34);
    // 0x40 is the first value beyond six bits. 0x41 also has a valid low bit, which shows that an
    // oversized value is refused whole and not cut down to 1.
    for (std::uint32_t bad : {0x40u, 0x41u, 0xFFFFFFFFu}) {
        try {
            a->introspectionFlagsIs(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (Kiv::RangeException const& e) {
            EXPECT_STREQ(e.what(), "KivAttrIntrospectionFlags::value > 0x3f not allowed");
        }
        // The check comes before the store, so each failed call leaves the earlier 34 in place.
        EXPECT_EQ(a->introspectionFlags(), 34u);
    }
    // The constructor applies the same limit as the setter.
    EXPECT_THROW(KivAttr(type.ptr(), "b", nullptr, nullptr, {}, 0x40, 2), Kiv::RangeException);
}

TEST_F(Table, ParametersAndKeyAreKeptInOrder) {
    Ptr<KivAttr> ham = define("ham", 258);
    for (auto [name, typeName] : {std::pair{"name", "Kiv::Name"}, {"offset", "U32"}, {"filename", "Kiv::String"}}) {
        // Names and types are separate queues matched by position, so each parameter has to be
        // added to both in the same step.
        ham->parameterNameQEnq(name);
        ham->parameterTypeQEnq(typeName);
    }
    ham->keyTypeIs(Kiv::Builtin<Kiv::Name>::_fwkType());
    ham->keyNameIs("name");
    ham->keyNumberIs(4);
    EXPECT_EQ(ham->parameterNames(), (std::vector<String8>{"name", "offset", "filename"}));
    EXPECT_EQ(ham->parameterTypes(), (std::vector<String8>{"Kiv::Name", "U32", "Kiv::String"}));
    // The builtin descriptor can also be found by its name, and the lookup returns the same
    // object.
    EXPECT_EQ(ham->keyType(), Kiv::KivType::named("Kiv::Name"));
    EXPECT_EQ(ham->keyName(), "name");
    EXPECT_EQ(ham->keyNumber(), 4u);
}

// A derived type's copy shares what its base's attribute is until one of
// them changes: the change is the changed one's alone, and the copy keeps
// what it shares once the base's attribute has gone.
TEST_F(Table, ACopyAndItsOriginalChangeApartAndTheCopyOutlivesIt) {
    Ptr<KivAttr> ham = define("ham", 258);
    ham->parameterNameQEnq("name");
    ham->parameterTypeQEnq("Kiv::Name");
    ham->keyNameIs("name");
    Ptr<KivType> derived(new KivType("D", nullptr, type.ptr(), 0));
    Ptr<KivAttr> copy(new KivAttr(*ham, derived.ptr()));
    EXPECT_EQ(copy->owner(), derived.ptr());
    EXPECT_EQ(copy->name(), "ham");
    EXPECT_EQ(copy->id(), 258u);
    EXPECT_EQ(copy->flags(), ham->flags());
    EXPECT_EQ(copy->parameterNames(), (std::vector<String8>{"name"}));

    // These changes go both ways: three to the copy and one to the original. Afterwards the
    // original still has one parameter and key number 0, while the copy keeps the key name "name"
    // although the original now says "key".
    copy->introspectionFlagsIs(2);
    copy->parameterNameQEnq("offset");
    copy->keyNumberIs(4);
    ham->keyNameIs("key");
    EXPECT_EQ(ham->introspectionFlags(), 0u);
    EXPECT_EQ(ham->parameterNames(), (std::vector<String8>{"name"}));
    EXPECT_EQ(ham->keyNumber(), 0u);
    EXPECT_EQ(copy->introspectionFlags(), 2u);
    EXPECT_EQ(copy->parameterNames(), (std::vector<String8>{"name", "offset"}));
    EXPECT_EQ(copy->keyName(), "name");
    EXPECT_EQ(copy->keyNumber(), 4u);

    // Taken after the original's key name changed, so this second copy starts out with "key".
    Ptr<KivAttr> shared(new KivAttr(*ham, derived.ptr()));
    // The table and the local variable both hold the original; both references have to go before
    // it does.
    table.attrDel("ham");
    ham = nullptr;   // the original goes; the copy still has its name and parameters
    EXPECT_EQ(shared->name(), "ham");
    EXPECT_EQ(shared->keyName(), "key");
    EXPECT_EQ(shared->parameterTypes(), (std::vector<String8>{"Kiv::Name"}));
}

TEST(KivType, DescribesAndQueuesWhatItIsGiven) {
    Ptr<KivType> type(new KivType("Sb820Gpo", nullptr, Kiv::Entity::_fwkType(), 0x5));
    EXPECT_EQ(type->name(), "Sb820Gpo");
    EXPECT_EQ(type->base(), Kiv::Entity::_fwkType());
    EXPECT_EQ(type->typeFlags(), 0x5u);
    // A new descriptor has just its short name; the qualified one stays empty until the type is
    // given its place in a name space.
    EXPECT_EQ(type->qualifiedName(), "");
    type->sizeIs(96);
    type->isEntityIs(true);
    type->hasGenericIfSupportIs(true);
    type->constructorArgNameQEnq("name");
    type->constructorArgTypeQEnq("Kiv::Name");
    EXPECT_EQ(type->size(), 96u);
    EXPECT_TRUE(type->isEntity());
    EXPECT_FALSE(type->isValue());
    EXPECT_TRUE(type->hasGenericIfSupport());
    EXPECT_EQ(type->constructorArgNames(), (std::vector<String8>{"name"}));
    EXPECT_EQ(type->constructorArgTypes(), (std::vector<String8>{"Kiv::Name"}));
}

TEST(KivType, AnEnumerationHasAValueAttributeToDesignate) {
    Ptr<KivType> direction(new KivType("Direction", nullptr, nullptr, 0));
    direction->isValueIs(true);
    direction->isEnumTypeIs(true);
    // Marking the type as an enumeration created this attribute; its type is the enumeration
    // itself.
    KivAttr* value = direction->attribute("value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type(), direction.ptr());
    // Creating the attribute does not replace this step: the test names it as the value attribute
    // explicitly.
    direction->valAttrIs(value);
    EXPECT_EQ(direction->valAttr(), value);
    direction->isEnumTypeIs(true);   // not a second one
    EXPECT_EQ(direction->attributes().size(), 1u);
}

TEST(KivType, ADescriptorThatGoesLeavesNoTraceInItsBaseOrTheNameIndex) {
    KivType* base = Kiv::Entity::_fwkType();
    // Entity's descriptor is shared by the whole process and may have other derived types, so the
    // count is compared with its earlier value and not with a fixed number.
    std::size_t derivedBefore = base->derivedTypes().size();
    {
        Ptr<KivType> widget(new KivType("Widget", nullptr, base, 0));
        // Neither the base's list nor the name index keeps the descriptor alive. It is deleted at
        // the end of this block and has to take itself out of both, or they would be left with
        // dangling pointers.
        base->derivedTypeQEnq(widget.ptr());
        // Sets the qualified name and enters the descriptor in the index that named() searches.
        KivType::typeNodeIs(widget.ptr(), "Test::Widget");
        EXPECT_TRUE(widget->hasTypeNode());
        EXPECT_EQ(widget->qualifiedName(), "Test::Widget");
        EXPECT_EQ(KivType::named("Test::Widget"), widget.ptr());
        EXPECT_EQ(base->derivedTypes().back(), widget.ptr());
    }
    EXPECT_EQ(KivType::named("Test::Widget"), nullptr);
    EXPECT_EQ(base->derivedTypes().size(), derivedBefore);
}

TEST(KivType, ANondestructingDescriptorOutlivesItsHolders) {
    Ptr<KivType> type(new KivType("Kept", nullptr, nullptr, 0));
    KivType* raw = type.ptr();
    // The flag has to be set while a reference is still held, since the next line drops the only
    // one.
    raw->isNondestructingIs(true);
    type = nullptr;   // would delete it were it not nondestructing
    EXPECT_TRUE(raw->isNondestructing());
    EXPECT_EQ(raw->name(), "Kept");
    // Clearing the flag deletes nothing by itself, as no reference is being released at this
    // moment; a new holder has to take the object and let it go.
    raw->isNondestructingIs(false);
    Ptr<KivType> last(raw);   // the next release deletes it
}

} // namespace
