// The generic interface protocol: refusals and their texts, argument lists,
// value interfaces, the default interface of any object, deferral and the
// delivery to generic observers.
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/ValueGenericIf.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using Kiv::GenericIf;
using Kiv::KivType;
using Kiv::Ptr;
using Kiv::String8;
using Op = Kiv::GenericIf::AttributeOp;

// Wraps plain values and objects in generic interfaces, then drives them by attribute id and
// operation code instead of through their C++ types. Results come back as further interfaces, so
// the tests compare their printed text, or unwrap them with valuePtr and the matching descriptor.
// Refusals are checked by type and message together: the helper catches just the expected
// exception type, lets an unrelated one escape and fail the test, and answers "no refusal" when
// nothing is thrown. The observer tests pair a recording notifiee with a value interface and feed
// it changes directly, first immediate and then deferred.
template <class E>
String8 refusal(std::function<void()> const& f) {
    try {
        f();
    } catch (E const& e) {
        return String8(e.what());
    }
    return String8("no refusal");
}

TEST(GenericIfRefusals, EachKindCarriesItsText) {
    EXPECT_EQ(refusal<Kiv::ConstException>([] { Kiv::throwConstException("attempting to modify a const instance"); }),
              "attempting to modify a const instance");
    EXPECT_EQ(refusal<Kiv::BadIndexAttrException>([] { Kiv::throwBadIndexAttrException("ham"); }), "ham");
    // The operation refusal builds a sentence and prints the code in hexadecimal; the other five
    // carry the text they are given unchanged.
    EXPECT_EQ(refusal<Kiv::OpNotSupportedException>([] { Kiv::throwOpNotSupportedException("offset", 0x81, false); }),
              "offset does not support operation 0x81");
    EXPECT_EQ(refusal<Kiv::TypeException>([] { Kiv::throwTypeException("name"); }), "name");
    EXPECT_EQ(refusal<Kiv::UnknownArgException>([] { Kiv::throwUnknownArgException("gpo"); }), "gpo");
    EXPECT_EQ(refusal<Kiv::UnknownAttrException>([] { Kiv::throwUnknownAttrException("Sb820Gpo"); }), "Sb820Gpo");
}

TEST(GenericIfValues, BuiltinsWrapCopiesAndAcceptOnlyTheirOwnType) {
    KivType* u32 = Kiv::Builtin<unsigned int>::_fwkType();
    unsigned int seven = 7;
    Ptr<GenericIf> v = u32->genericIf(&seven, false);
    // Changing the source after wrapping shows that the interface holds its own copy: it still
    // answers 7, not 8.
    seven = 8;
    EXPECT_EQ(*static_cast<unsigned int*>(v->valuePtr(Ptr<KivType const>(u32))), 7u);
    EXPECT_EQ(v->strRep(), "7");
    EXPECT_TRUE(v->hasNotificationActive());
    // The message names the type the interface holds, not the bool that was asked for.
    EXPECT_EQ(refusal<Kiv::TypeException>([&] { v->valuePtr(Ptr<KivType const>(Kiv::Builtin<bool>::_fwkType())); }),
              "Builtin<unsigned int>");
    // A null source gives a zero value rather than a null interface. The temporary interface lives
    // until the whole comparison has run, so the pointer it hands out can still be read here.
    EXPECT_EQ(*static_cast<unsigned int*>(u32->genericIf(static_cast<void const*>(nullptr), false)
                                              ->valuePtr(Ptr<KivType const>(u32))),
              0u);

    struct Case { KivType* type; char const* text; char const* strRep; };
    // Each text must print back exactly as it was read, including the quotes around a name;
    // 4294967295 is the largest 32-bit value.
    for (Case c : {Case{Kiv::Builtin<bool>::_fwkType(), "true", "true"},
                   Case{u32, "4294967295", "4294967295"},
                   Case{Kiv::Builtin<Kiv::Name>::_fwkType(), "'fan0'", "'fan0'"}}) {
        EXPECT_EQ(c.type->genericIfFromText(c.text, true)->strRep(), c.strRep) << c.text;
        EXPECT_TRUE(c.type->genericIfFromText(c.text, true)->isConst());
    }
    // One above the maximum, 2^32, must be refused and not wrap round to 0.
    EXPECT_THROW(u32->genericIfFromText("4294967296", false), Kiv::RangeException);
    EXPECT_THROW(Kiv::Builtin<bool>::_fwkType()->genericIfFromText("yes", false), Kiv::RangeException);
    // A constant value interface refuses modifying codes before anything else.
    EXPECT_EQ(refusal<Kiv::ConstException>([&] { u32->genericIf(&seven, true)->attributeOp({1, Op::write}, nullptr, nullptr); }),
              "attempting to modify a const instance");
    // The value interface has no attribute 1, and its refusal names the wrapped type rather than
    // the id.
    EXPECT_EQ(refusal<Kiv::UnknownAttrException>([&] { v->attributeOp({1, Op::read}, nullptr, nullptr); }),
              "Builtin<unsigned int>");
}

TEST(GenericIfList, UnpacksOnlyAsAListAndKeepsItsElementsInOrder) {
    GenericIf::List list;
    unsigned int one = 1;
    list.queue.push_back(Kiv::Builtin<unsigned int>::_fwkType()->genericIf(&one, false));
    // A null element is legal: it counts towards the size of 2, keeps its place and prints as
    // "null".
    list.queue.push_back(nullptr);
    Ptr<GenericIf::List_> l = GenericIf::List_::make(list);
    // The list is unwrapped with the descriptor of List, while the refusal below names the
    // wrapper, List_.
    auto* back = static_cast<GenericIf::List*>(l->valuePtr(Ptr<KivType const>(GenericIf::List::_fwkType())));
    ASSERT_EQ(back->queue.size(), 2u);
    EXPECT_EQ(l->strRep(), "(1, null)");
    EXPECT_EQ(refusal<Kiv::TypeException>([&] { l->valuePtr(Ptr<KivType const>(Kiv::Builtin<bool>::_fwkType())); }),
              "Kiv::GenericIf::List_");
}

// Adds nothing to Entity but a constructible type, so the attributes the tests reach through it
// are the framework's own, and the unknown-attribute refusal says "Entity".
struct Thing : Kiv::Entity {
    using Kiv::Entity::Entity;
};

TEST(GenericIfOfAnyObject, NullGivesNullAndAnEntityAnswersItsFrameworkAttributes) {
    // Both overloads answer null for a null object, so callers have to test the result before
    // using it.
    EXPECT_FALSE(KivType::genericIf(static_cast<Kiv::PtrInterface*>(nullptr), false));
    EXPECT_FALSE(KivType::genericIf(static_cast<Kiv::PtrInterface const*>(nullptr)));

    Ptr<Thing> thing(new Thing("t1"));
    Ptr<GenericIf> gi = KivType::genericIf(thing.ptr(), false);
    ASSERT_TRUE(gi);
    EXPECT_EQ(gi->attributeId("name"), 133u);
    EXPECT_EQ(gi->attributeOp({133, Op::read}, nullptr, nullptr)->strRep(), "'t1'");
    // Here gi merely serves as some non-null index: "name" is not keyed, so an index given with it
    // is refused under the attribute's name.
    EXPECT_EQ(refusal<Kiv::BadIndexAttrException>([&] { gi->attributeOp({133, Op::read}, gi, nullptr); }), "name");
    EXPECT_EQ(refusal<Kiv::OpNotSupportedException>([&] { gi->attributeOp({133, Op::del}, nullptr, nullptr); }),
              "name does not support operation 0x81");
    EXPECT_EQ(refusal<Kiv::UnknownAttrException>([&] { gi->attributeOp({999, Op::read}, nullptr, nullptr); }), "Entity");
    // Unwrapping an object gives the address of the object itself, unlike the builtins above,
    // which hand out a copy.
    EXPECT_EQ(gi->valuePtr(Ptr<KivType const>(Kiv::Entity::_fwkType())), thing.ptr());

    bool yes = true;
    // The new value travels as an interface too, in the last argument; the write through id 6
    // shows up in the object's own isNondestructing.
    gi->attributeOp({6, Op::write}, nullptr, Kiv::Builtin<bool>::_fwkType()->genericIf(&yes, false));
    EXPECT_TRUE(thing->isNondestructing());
    // The flag has to be cleared again, or the object would outlive its last reference and the
    // final lookup below would still find it.
    thing->isNondestructingIs(false);

    Ptr<GenericIf> constant = KivType::genericIf(static_cast<Kiv::PtrInterface const*>(thing.ptr()));
    EXPECT_TRUE(constant->isConst());
    // Id 999 is unknown, yet the answer is the const refusal: constness is checked before the id
    // is looked up.
    EXPECT_EQ(refusal<Kiv::ConstException>([&] { constant->attributeOp({999, Op::write}, nullptr, nullptr); }),
              "attempting to modify a const instance");

    // The interfaces keep their object alive; the last one lets it go.
    Kiv::ObjectId const id = thing->kivObjectId();
    // The id was saved beforehand because the object can no longer be asked once it is gone. Three
    // references exist here: thing, gi and constant.
    thing = nullptr;
    EXPECT_TRUE(Kiv::PtrInterface::kivObjectOfId(id));
    gi = nullptr;
    EXPECT_TRUE(Kiv::PtrInterface::kivObjectOfId(id));
    constant = nullptr;
    EXPECT_FALSE(Kiv::PtrInterface::kivObjectOfId(id));
}

// Records each call in order. A plain change stores an empty text and a keyed one the key's text,
// with "null" for a missing key, so the two overloads stay distinguishable in the results.
struct Heard : GenericIf::NotifieeConst {
    std::vector<std::pair<Kiv::AttributeId, String8>> seen;
    void onAttribute(Kiv::AttributeId id) override { seen.emplace_back(id, ""); }
    void onAttribute(Kiv::AttributeId id, Ptr<GenericIf const> const& key) override {
        seen.emplace_back(id, key ? key->strRep() : String8("null"));
    }
};

// A value interface whose deferred notifications are reported as the
// framework's default does: one onAttribute(pending id).
struct Probe : Kiv::ValueGenericIf<bool> {
    Probe() : Kiv::ValueGenericIf<bool>(Kiv::Builtin<bool>::_fwkType(), false, false) {}
};

TEST(GenericIfObservers, HearPlainAndKeyedChangesUntilTheyLeave) {
    Ptr<Probe> gi(new Probe);
    Ptr<Heard> heard(new Heard);
    heard->isRegisteredNotifieeIs(true);
    heard->notifierIs(Ptr<Kiv::PtrInterface const>(gi.ptr()));
    gi->onAttribute(263);
    unsigned int k = 4;
    Ptr<GenericIf const> key(Kiv::Builtin<unsigned int>::_fwkType()->genericIf(&k, true));
    gi->onAttribute(259, key);
    // Clearing the registration alone stops delivery, although the notifier stays set; the change
    // to 264 that follows must not be recorded.
    heard->isRegisteredNotifieeIs(false);
    gi->onAttribute(264);
    EXPECT_EQ(heard->seen, (std::vector<std::pair<Kiv::AttributeId, String8>>{{263, ""}, {259, "4"}}));
}

TEST(GenericIfDeferral, RecordsThePendingIdAndCountAndHandsThemOverWhenItEnds) {
    Ptr<Probe> gi(new Probe);
    Ptr<Heard> heard(new Heard);
    heard->isRegisteredNotifieeIs(true);
    heard->notifierIs(Ptr<Kiv::PtrInterface const>(gi.ptr()));
    std::uint8_t count = 0;
    // False tells the caller to deliver the change itself. This test does not, which is why 263 is
    // missing from what was heard.
    EXPECT_FALSE(gi->kivOnAttribute(263, nullptr));   // not deferring: deliver now
    gi->deferNotificationsIs(true);
    // True means the change was taken over for later. Each deferred call also raises the caller's
    // counter, here from 0 to 2.
    EXPECT_TRUE(gi->kivOnAttribute(259, &count));
    EXPECT_TRUE(gi->kivOnAttribute(259, &count));
    EXPECT_EQ(gi->pendingAttrId(), 259u);
    EXPECT_EQ(count, 2);
    gi->deferNotificationsIs(false);
    EXPECT_EQ(gi->pendingAttrId(), 0u);
    // Two deferred changes to 259 arrive as one plain notification when deferral ends.
    EXPECT_EQ(heard->seen, (std::vector<std::pair<Kiv::AttributeId, String8>>{{259, ""}}));

    gi->deferNotificationsIs(true);
    // One pending id cannot stand for two different attributes, so 259 followed by 263 becomes
    // allAttributes. A null counter is accepted and simply not counted.
    gi->kivOnAttribute(259, nullptr);
    gi->kivOnAttribute(263, nullptr);
    EXPECT_EQ(gi->pendingAttrId(), Kiv::PtrInterface::NotifieeConst::allAttributes);
    count = 254;
    // Starting at 254, the first call reaches 255 and the second leaves it there instead of
    // wrapping to 0.
    gi->kivOnAttribute(259, &count);
    gi->kivOnAttribute(259, &count);
    EXPECT_EQ(count, 255);   // saturates
    gi->deferNotificationsIs(false);
}

TEST(GenericIfRedispatch, CountsStepsAndAcceptsNull) {
    Kiv::ActivityStateMachine sm;
    Kiv::redispatch(&sm);
    // The null call must be harmless and leave the count of the first machine at 1.
    Kiv::redispatch(nullptr);
    EXPECT_EQ(sm.redispatches, 1u);
}

} // namespace
