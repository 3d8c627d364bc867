// The library's generic interfaces through the descriptors' factories only:
// requests per type, the refusals as a table (each with its text, and the
// configuration unchanged), construction from arguments and iteration.
#include <HwSb820>

#include <Kiv/Builtin.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::GenericIf;
using Kiv::KivType;
using Kiv::Ptr;
using Kiv::String8;
using Op = Kiv::GenericIf::AttributeOp;
using A = Sb820Config::AttrId;

// Keys and values travel as generic interfaces too, so these helpers wrap plain values through the
// type's descriptor.
Ptr<GenericIf> u32(unsigned int v) { return Kiv::Builtin<unsigned int>::_fwkType()->genericIf(&v, false); }
Ptr<GenericIf> name(char const* n) {
    Kiv::Name v(n);
    return Kiv::Builtin<Kiv::Name>::_fwkType()->genericIf(&v, false);
}
// The type is found by its registered name and the value handed over as an untyped address, so the
// name must be that of an enumeration stored in the size of an unsigned int.
Ptr<GenericIf> enumIf(char const* type, unsigned int v) { return KivType::named(type)->genericIf(&v, false); }
Ptr<GenericIf> direction(Direction d) { return enumIf("Hardware::Sb820::Direction", d); }
Ptr<GenericIf> polarity(Polarity p) { return enumIf("Hardware::Sb820::Polarity", p); }
// Keeps the order and the null elements, since an argument is known by its position alone. An
// empty list is not the same as no list: the first is refused for its missing first argument, the
// second for not being a list.
Ptr<GenericIf> list(std::vector<Ptr<GenericIf>> elements) {
    GenericIf::List l;
    for (auto& e : elements) l.queue.push_back(e);
    return GenericIf::List_::make(l);
}
// A complete argument list for a new GPO, in the order of gpoIs: name, direction, ham, offset,
// polarity. The ham may be null, but its place has to be filled for the offset to be found fourth.
Ptr<GenericIf> gpoArgs(char const* n) { return list({name(n), direction(output), nullptr, u32(7), polarity(activeHi)}); }

enum class Kind { constInstance, badIndex, opNotSupported, type, unknownArg, unknownAttr };
// Kind and text are both compared, since several refusals share an exception type and differ only
// in the name they carry.
struct Outcome {
    Kind kind;
    std::string text;
    friend bool operator==(Outcome const&, Outcome const&) = default;
};
std::ostream& operator<<(std::ostream& os, Outcome const& o) { return os << int(o.kind) << " '" << o.text << "'"; }

// Turns a request into a value that a table can hold. A request that goes through gives Kind::type
// with "no refusal", a text no row expects, so it fails the comparison; an exception of another
// type passes through to the test framework.
Outcome outcomeOf(std::function<void()> const& request) {
    try {
        request();
    } catch (Kiv::ConstException const& e) {
        return {Kind::constInstance, e.what()};
    } catch (Kiv::BadIndexAttrException const& e) {
        return {Kind::badIndex, e.what()};
    } catch (Kiv::OpNotSupportedException const& e) {
        return {Kind::opNotSupported, e.what()};
    } catch (Kiv::TypeException const& e) {
        return {Kind::type, e.what()};
    } catch (Kiv::UnknownArgException const& e) {
        return {Kind::unknownArg, e.what()};
    } catch (Kiv::UnknownAttrException const& e) {
        return {Kind::unknownAttr, e.what()};
    }
    return {Kind::type, "no refusal"};
}

// Each fixture test starts with a configuration holding the one GPO fan0, seen through a
// changeable and a constant interface. config is declared first because the two interfaces are
// initialized from it.
struct GenericIfs : ::testing::Test {
    Ptr<Sb820Config> config = sb820ConfigFactory("cfg");
    Ptr<GenericIf> gi = KivType::genericIf(config.ptr(), false);
    Ptr<GenericIf> constGi = KivType::genericIf(static_cast<Kiv::PtrInterface const*>(config.ptr()));
    Ptr<Sb820Gpo> gpo;
    Ptr<GenericIf> gpoGi;
    void SetUp() override {
        gpo = config->gpoIs("fan0", output, nullptr, 5, activeLo);
        gpoGi = KivType::genericIf(gpo.ptr(), false);
    }
    // The code is a plain number so that a request may also carry one the attribute does not
    // support, such as 0x82 on gpo. As used here, 0 reads or runs, 1 counts, 2 gives the number of
    // modifications, 3 asks for membership, 0x80 sets or creates and 0x81 deletes. A null key
    // means no key.
    Ptr<GenericIf> op(Ptr<GenericIf> const& on, Kiv::AttributeId id, std::uint32_t code, Ptr<GenericIf> key = nullptr,
                      Ptr<GenericIf> value = nullptr) {
        return on->attributeOp({id, static_cast<Op::OpId>(code)}, Ptr<GenericIf const>(key), value);
    }
    // The modification count is part of the text so that adding a member and removing it again
    // would still show, although the number of members is the same.
    std::string snapshot() const {
        return std::to_string(config->gpos()) + "/" + std::to_string(config->gpoModifications()) + "/" +
               std::to_string(config->ledBlocks()) + "/" + std::to_string(config->opMode()) + "/" +
               std::to_string(config->configReady()) + "/" + std::to_string(config->fanController() != nullptr);
    }
};

TEST_F(GenericIfs, EveryRefusalCarriesItsTextAndChangesNothing) {
    struct Case {
        char const* what;
        std::function<void(GenericIfs&)> request;
        Outcome expected;
    };
    // The rows also fix which check comes first. Attribute 999 is refused as constant on the
    // constant interface and as unknown on the other. A key on the GPO's ham is a bad index for a
    // read even on a constant interface, but a write there is refused as constant before the key
    // matters. The text names the attribute or argument concerned, or for a value of the wrong
    // type the type that was given; a missing or wrong list is the exception and names the list
    // type.
    Case const cases[] = {
        {"const before the attribute", [](GenericIfs& f) { f.op(f.constGi, 999, 0x80); },
         {Kind::constInstance, "attempting to modify a const instance"}},
        {"const gpo create", [](GenericIfs& f) { f.op(f.constGi, A::gpo, 0x80, nullptr, gpoArgs("x")); },
         {Kind::constInstance, "attempting to modify a const instance"}},
        {"unknown attribute", [](GenericIfs& f) { f.op(f.gi, 999, 0); }, {Kind::unknownAttr, "Sb820Config"}},
        {"key on opMode", [](GenericIfs& f) { f.op(f.gi, A::opMode, 0, name("k")); }, {Kind::badIndex, "opMode"}},
        {"null opMode", [](GenericIfs& f) { f.op(f.gi, A::opMode, 0x80); }, {Kind::type, "opMode"}},
        {"null configReady", [](GenericIfs& f) { f.op(f.gi, A::configReady, 0x80); }, {Kind::type, "configReady"}},
        {"opMode of the wrong type", [](GenericIfs& f) { f.op(f.gi, A::opMode, 0x80, nullptr, polarity(activeHi)); },
         {Kind::type, "Polarity"}},
        {"opMode delete", [](GenericIfs& f) { f.op(f.gi, A::opMode, 0x81); },
         {Kind::opNotSupported, "opMode does not support operation 0x81"}},
        {"gpo member without key", [](GenericIfs& f) { f.op(f.gi, A::gpo, 0); }, {Kind::type, "name"}},
        {"tempSensor without key", [](GenericIfs& f) { f.op(f.gi, A::tempSensor, 0); }, {Kind::type, "tempInput"}},
        {"tempSensor keyed by a Direction", [](GenericIfs& f) { f.op(f.gi, A::tempSensor, 0, direction(input)); },
         {Kind::type, "Direction"}},
        {"gpo create with a key", [](GenericIfs& f) { f.op(f.gi, A::gpo, 0x80, name("k"), gpoArgs("x")); },
         {Kind::badIndex, "gpo"}},
        {"gpo create without list", [](GenericIfs& f) { f.op(f.gi, A::gpo, 0x80); },
         {Kind::type, "Kiv::GenericIf::List_"}},
        {"gpo create with a non-list", [](GenericIfs& f) { f.op(f.gi, A::gpo, 0x80, nullptr, u32(1)); },
         {Kind::type, "Kiv::GenericIf::List_"}},
        {"gpo create with a null name",
         [](GenericIfs& f) { f.op(f.gi, A::gpo, 0x80, nullptr, list({nullptr, direction(output), nullptr, u32(7), polarity(activeHi)})); },
         {Kind::type, "name"}},
        {"gpo create with three elements",
         [](GenericIfs& f) { f.op(f.gi, A::gpo, 0x80, nullptr, list({name("x"), direction(output), nullptr})); },
         {Kind::type, "offset"}},
        {"gpo create with six elements",
         [](GenericIfs& f) {
             // The first five elements fill the five parameters and the sixth is left over. The
             // refusal has to come before the GPO is made, or the member count in the snapshot
             // would rise. With three elements the fourth parameter, offset, is the first found
             // missing.
             f.op(f.gi, A::gpo, 0x80, nullptr,
                  list({name("x"), direction(output), nullptr, u32(7), polarity(activeHi), u32(1)}));
         },
         {Kind::unknownArg, "gpo"}},
        {"gpo create with a mistyped offset",
         [](GenericIfs& f) { f.op(f.gi, A::gpo, 0x80, nullptr, list({name("x"), direction(output), nullptr, name("7"), polarity(activeHi)})); },
         {Kind::type, "Name"}},
        {"gpo unsupported code", [](GenericIfs& f) { f.op(f.gi, A::gpo, 0x82); },
         {Kind::opNotSupported, "gpo does not support operation 0x82"}},
        {"fanController create with a key", [](GenericIfs& f) { f.op(f.gi, A::fanController, 0x80, name("k")); },
         {Kind::badIndex, "fanController"}},
        {"fanController create without name", [](GenericIfs& f) { f.op(f.gi, A::fanController, 0x80, nullptr, list({})); },
         {Kind::type, "name"}},
        {"ham create with too few", [](GenericIfs& f) { f.op(f.gi, A::ham, 0x80, nullptr, list({name("h"), u32(0)})); },
         {Kind::type, "size"}},
        {"GPO ham with a key, even constant",
         [](GenericIfs& f) { f.op(KivType::genericIf(static_cast<Kiv::PtrInterface const*>(f.gpo.ptr())), Sb820Gpo::AttrId::ham, 0, name("k")); },
         {Kind::badIndex, "ham"}},
        {"GPO ham write on a constant interface",
         [](GenericIfs& f) { f.op(KivType::genericIf(static_cast<Kiv::PtrInterface const*>(f.gpo.ptr())), Sb820Gpo::AttrId::ham, 0x80, name("k")); },
         {Kind::constInstance, "attempting to modify a const instance"}},
        {"GPO offset write", [](GenericIfs& f) { f.op(f.gpoGi, Sb820Gpo::AttrId::offset, 0x80); },
         {Kind::opNotSupported, "offset does not support operation 0x80"}},
        {"doMakeImpl without list", [](GenericIfs& f) { f.op(f.gpoGi, Sb820Gpo::AttrId::doMakeImpl, 0); },
         {Kind::type, "Kiv::GenericIf::List_"}},
        {"doMakeImpl with an argument",
         [](GenericIfs& f) { f.op(f.gpoGi, Sb820Gpo::AttrId::doMakeImpl, 0, list({u32(1)})); },
         {Kind::unknownArg, "doMakeImpl"}},
        {"doMakeImpl with another code", [](GenericIfs& f) { f.op(f.gpoGi, Sb820Gpo::AttrId::doMakeImpl, 1, list({})); },
         {Kind::opNotSupported, "doMakeImpl does not support operation 0x1"}},
        {"enumeration attribute other than value", [](GenericIfs&) { polarity(activeLo)->attributeOp({2, Op::read}, nullptr, nullptr); },
         {Kind::unknownAttr, "Polarity"}},
        {"LedOffset comparison without argument",
         [](GenericIfs&) { KivType::named("Hardware::Sb820::LedOffset")->genericIf(static_cast<void const*>(nullptr), false)->attributeOp({0, Op::equal}, nullptr, nullptr); },
         {Kind::type, "kivOpArg"}},
        {"LedOffset compared with a Polarity",
         [](GenericIfs&) { KivType::named("Hardware::Sb820::LedOffset")->genericIf(static_cast<void const*>(nullptr), false)->attributeOp({0, Op::equal}, Ptr<GenericIf const>(polarity(activeLo)), nullptr); },
         {Kind::type, "Polarity"}},
        {"LedOffset invalid with a key",
         [](GenericIfs&) { KivType::named("Hardware::Sb820::LedOffset")->genericIf(static_cast<void const*>(nullptr), false)->attributeOp({2, Op::read}, Ptr<GenericIf const>(u32(0)), nullptr); },
         {Kind::badIndex, "invalid"}},
    };
    // All rows share one configuration, which works only because no request changes it. The driver
    // is checked on its own, as the snapshot says nothing of it and the doMakeImpl rows could
    // create one.
    for (Case const& c : cases) {
        std::string const before = snapshot();
        EXPECT_EQ(outcomeOf([&] { c.request(*this); }), c.expected) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_FALSE(gpo->impl()) << c.what;
    }
}

TEST_F(GenericIfs, CollectionsCountCreateContainAndDelete) {
    op(gi, A::gpo, 0x80, nullptr, gpoArgs("fan1"));
    // Taken after fan1 is added, as the base for the counts below. The number is copied out within
    // the expression, because the interface holding it is a temporary that may end with it.
    std::uint32_t const mods = *static_cast<unsigned int*>(
        op(gi, A::gpo, 2)->valuePtr(Ptr<KivType const>(Kiv::Builtin<unsigned int>::_fwkType())));
    Ptr<GenericIf> made = op(gi, A::gpo, 0x80, nullptr, gpoArgs("fan2"));
    EXPECT_EQ(made->attributeOp({133, Op::read}, nullptr, nullptr)->strRep(), "'fan2'");
    EXPECT_FALSE(config->gpo("fan2")->ham());
    EXPECT_EQ(op(gi, A::gpo, 1)->strRep(), "3");
    EXPECT_EQ(op(gi, A::gpo, 2)->strRep(), std::to_string(mods + 1));
    op(gi, A::gpo, 0x80, nullptr, gpoArgs("fan2"));   // the same member again: no modification
    EXPECT_EQ(op(gi, A::gpo, 2)->strRep(), std::to_string(mods + 1));
    EXPECT_EQ(op(gi, A::gpo, 3, name("fan2"))->strRep(), "true");
    // Both interfaces are asked for the same type, so equal pointers mean the very same object and
    // not just the same name.
    Ptr<KivType const> entity(Kiv::Entity::_fwkType());
    EXPECT_EQ(op(gi, A::gpo, 0x81, name("fan2"))->valuePtr(entity), made->valuePtr(entity));   // the removed member
    EXPECT_EQ(op(gi, A::gpo, 3, name("fan2"))->strRep(), "false");
    EXPECT_EQ(op(gi, A::gpo, 1)->strRep(), "2");
    // Reading or deleting a member that is not there gives null and no exception.
    EXPECT_FALSE(op(gi, A::gpo, 0, name("fan2")));
    EXPECT_FALSE(op(gi, A::gpo, 0x81, name("fan2")));
    EXPECT_TRUE(op(constGi, A::gpo, 0, name("fan0"))->isConst());
    // The name fan1 is taken by an output, so asking for it as an input is refused, whereas
    // repeating equal arguments for fan2 above was accepted.
    EXPECT_THROW(op(gi, A::gpo, 0x80, nullptr, list({name("fan1"), direction(input), nullptr, u32(7), polarity(activeHi)})),
                 Kiv::NameInUseException);
}

TEST_F(GenericIfs, SettableAttributesChildrenAndOperations) {
    op(gi, A::opMode, 0x80, nullptr, KivType::named("Hardware::Sb820::OperationalMode")->genericIfFromText("diagsMode", false));
    EXPECT_EQ(config->opMode(), diagsMode);
    EXPECT_EQ(op(gi, A::opMode, 0)->strRep(), "'diagsMode'");
    bool yes = true;
    op(gi, A::configReady, 0x80, nullptr, Kiv::Builtin<bool>::_fwkType()->genericIf(&yes, false));
    EXPECT_TRUE(config->configReady());

    // A single child follows the same codes without a key: a read gives null while there is none,
    // creation takes an argument list and returns the child, and deletion hands it back.
    EXPECT_FALSE(op(gi, A::fanController, 0));
    Ptr<GenericIf> fc = op(gi, A::fanController, 0x80, nullptr, list({name("fans")}));
    EXPECT_EQ(config->fanController()->name(), "fans");
    EXPECT_EQ(fc->attributeOp({133, Op::read}, nullptr, nullptr)->strRep(), "'fans'");
    // FanController ham set to null calls hamIs(null).
    EXPECT_FALSE(fc->attributeOp({FanController::AttrId::ham, Op::write}, nullptr, nullptr));
    EXPECT_FALSE(config->fanController()->ham());
    EXPECT_TRUE(op(gi, A::fanController, 0x81));
    EXPECT_FALSE(config->fanController());

    EXPECT_EQ(op(gpoGi, Sb820Gpo::AttrId::offset, 0)->strRep(), "5");
    EXPECT_EQ(op(gpoGi, Sb820Gpo::AttrId::direction, 0)->strRep(), "'output'");
    EXPECT_FALSE(op(gpoGi, Sb820Gpo::AttrId::ham, 0));
    // The operation has no result to return, so null is the normal answer here; that it ran shows
    // in the driver the GPO has afterwards. The empty list is required even though there are no
    // arguments.
    EXPECT_FALSE(op(gpoGi, Sb820Gpo::AttrId::doMakeImpl, 0, list({})));
    EXPECT_TRUE(gpo->impl());
    EXPECT_EQ(gpoGi->attributeId("offset"), Sb820Gpo::AttrId::offset);
    EXPECT_EQ(gpoGi->attributeId("name"), 133u);
    EXPECT_EQ(gi->attributeId("gpo"), A::gpo);
}

TEST_F(GenericIfs, ValuePtrAcceptsTheTypeAndItsAncestors) {
    // The pointer comes back untyped and must be the same for the type itself and for each
    // ancestor listed. For a type outside that line the refusal names the type held, Sb820Gpo, not
    // the one asked for.
    for (char const* t : {"Hardware::Sb820::Sb820Gpo", "Fru::Gpo", "Kiv::Entity"})
        EXPECT_EQ(static_cast<Kiv::PtrInterface*>(gpoGi->valuePtr(Ptr<KivType const>(KivType::named(t)))), gpo.ptr()) << t;
    EXPECT_EQ(outcomeOf([&] { gpoGi->valuePtr(Ptr<KivType const>(Sb820Config::_fwkType())); }),
              (Outcome{Kind::type, "Sb820Gpo"}));
}

TEST(GenericIfValues, EnumerationsAndLedOffset) {
    // A null value pointer gives the type's default, here activeLo.
    Ptr<GenericIf> p = KivType::named("Hardware::Sb820::Polarity")->genericIf(static_cast<void const*>(nullptr), true);
    EXPECT_EQ(p->strRep(), "'activeLo'");
    EXPECT_EQ(p->attributeId("value"), 1u);
    Ptr<GenericIf> v = p->attributeOp({1, Op::write}, nullptr, nullptr);   // the code is not looked at
    EXPECT_FALSE(v->isConst());
    EXPECT_EQ(v->strRep(), "'activeLo'");

    KivType* ledOffset = KivType::named("Hardware::Sb820::LedOffset");
    Ptr<GenericIf> o = ledOffset->genericIf(static_cast<void const*>(nullptr), false);
    Ptr<GenericIf const> other(ledOffset->genericIfFromText("Value('Hardware::Sb820::LedOffset', **{ })", true));
    // For a comparison on attribute 0 the other operand travels in the place of the key; isDefault
    // needs none. Attribute 2 is the invalid offset, 4294967295, the largest 32-bit unsigned
    // number.
    EXPECT_EQ(o->attributeOp({0, Op::equal}, other, nullptr)->strRep(), "true");
    EXPECT_EQ(o->attributeOp({0, Op::notEqual}, other, nullptr)->strRep(), "false");
    EXPECT_EQ(o->attributeOp({0, Op::isDefault}, nullptr, nullptr)->strRep(), "true");
    EXPECT_EQ(o->attributeOp({2, Op::read}, nullptr, nullptr)->strRep(), "4294967295");
    // LedOffset is built from no arguments: an empty list is enough, and a single element is
    // already one too many.
    EXPECT_TRUE(ledOffset->genericIf(list({}).ptr(), false));
    EXPECT_THROW(ledOffset->genericIf(list({u32(1)}).ptr(), false), Kiv::UnknownArgException);
}

TEST(GenericIfConstruction, ConfigurationAndLedBlockFromArguments) {
    // Handing a list to a type's own descriptor constructs an object rather than wrapping one. The
    // list must fit exactly: an empty one lacks name, and a second element is left over and
    // refused with the type's name.
    Ptr<GenericIf> c = Sb820Config::_fwkType()->genericIf(list({name("made")}).ptr(), true);
    EXPECT_FALSE(c->isConst());
    EXPECT_EQ(c->attributeOp({133, Op::read}, nullptr, nullptr)->strRep(), "'made'");
    EXPECT_EQ(outcomeOf([&] { Sb820Config::_fwkType()->genericIf(list({}).ptr(), false); }), (Outcome{Kind::type, "name"}));
    EXPECT_EQ(outcomeOf([&] { Sb820Config::_fwkType()->genericIf(list({name("a"), name("b")}).ptr(), false); }),
              (Outcome{Kind::unknownArg, "Sb820Config"}));
    Ptr<GenericIf> b = LedBlock::_fwkType()->genericIf(list({name("led"), u32(1), u32(2), nullptr}).ptr(), false);
    EXPECT_EQ(b->attributeOp({LedBlock::AttrId::greenOffset, Op::read}, nullptr, nullptr)->strRep(), "2");
    // ledConfig may be null, as in the block above, but it may not be left out.
    EXPECT_EQ(outcomeOf([&] { LedBlock::_fwkType()->genericIf(list({name("led"), u32(1), u32(2)}).ptr(), false); }),
              (Outcome{Kind::type, "ledConfig"}));
}

TEST_F(GenericIfs, IterationWalksTheCollectionAndAnAbsentKeyEndsAtOnce) {
    config->gpoIs("fan1", input, nullptr, 6, activeHi);
    std::vector<std::string> keys;
    // The iterator is moved and read through the interface it came from. Each one, also a clone or
    // one that never had a member, is handed to iterDel at the end.
    auto it = gi->attributeIteratorConst(A::gpo);
    for (; gi->attributeIterator_nonNull(it); gi->attributeIterator_iterInc(it)) {
        keys.push_back(gi->attributeIterator_iterKey(it)->strRep().str());
        EXPECT_TRUE(gi->attributeIterator_iterObj(it));
    }
    EXPECT_FALSE(gi->attributeIterator_iterKey(it));
    gi->attributeIterator_iterDel(it);
    // Sorted first, so the test does not depend on the order in which the collection is walked.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"'fan0'", "'fan1'"}));

    auto absent = gi->attributeIteratorKeyConst(A::ledBlock, Ptr<GenericIf const>(name("none")));
    EXPECT_FALSE(gi->attributeIterator_nonNull(absent));
    gi->attributeIterator_iterDel(absent);
    auto at = gi->attributeIteratorKeyConst(A::gpo, Ptr<GenericIf const>(name("fan1")));
    EXPECT_EQ(gi->attributeIterator_iterKey(at)->strRep(), "'fan1'");
    // The clone has its own position, so the copy and the original are released separately.
    GenericIf::AttributeIteratorConst copy(Ptr<GenericIf const>(gi), A::gpo, gi->attributeIterator_iterClone(at));
    EXPECT_TRUE(gi->attributeIterator_nonNull(copy));
    gi->attributeIterator_iterDel(copy);
    gi->attributeIterator_iterDel(at);
}

} // namespace

namespace {

// The model base types' attributes answer through the derived interfaces.
TEST_F(GenericIfs, BaseTypeAttributesResolveThroughTheBaseInterface) {
    EXPECT_EQ(gpoGi->attributeId("activeType"), Fru::Gpo::AttrId::activeType);
    EXPECT_EQ(op(gpoGi, Fru::Gpo::AttrId::activeType, 0)->strRep(), "'activeNormal'");
    // An id the derived type does not know is passed on to its base, so the refusal carries the
    // base's name, Gpo, and not Sb820Gpo.
    EXPECT_EQ(outcomeOf([&] { op(gpoGi, 999, 0); }), (Outcome{Kind::unknownAttr, "Gpo"}));

    Ptr<Sb820TempSensor> sensor =
        config->tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(2), nullptr, nullptr, temp0);
    Ptr<GenericIf> s = KivType::genericIf(sensor.ptr(), false);
    EXPECT_EQ(s->attributeOp({Sb820TempSensor::AttrId::tempInput, Op::read}, nullptr, nullptr)->strRep(), "'temp0'");
    bool yes = true;
    s->attributeOp({Sb820TempSensor::AttrId::truThermEnable, Op::write}, nullptr,
                   Kiv::Builtin<bool>::_fwkType()->genericIf(&yes, false));
    EXPECT_TRUE(sensor->truThermEnable());
    EXPECT_EQ(s->attributeOp({Sb820TempSensor::AttrId::localId, Op::read}, nullptr, nullptr)->strRep(), "1");

    Ptr<FanController> fans = config->fanControllerIs("fans");
    // The collection is keyed by the fan's id, while attribute 133 of the member gives its name,
    // cpu. With a single member, one step reaches the end.
    fans->fanConfigIs("cpu", Hardware::FanController::FanId(3), Hardware::FanController::FanConfigGroupId(1), 25000, 2,
                      nullptr, nullptr);
    Ptr<GenericIf> f = KivType::genericIf(fans.ptr(), false);
    EXPECT_EQ(f->attributeOp({FanController::AttrId::fanConfig, Op::count}, nullptr, nullptr)->strRep(), "1");
    auto it = f->attributeIteratorConst(FanController::AttrId::fanConfig);
    ASSERT_TRUE(f->attributeIterator_nonNull(it));
    EXPECT_EQ(f->attributeIterator_iterObj(it)->attributeOp({133, Op::read}, nullptr, nullptr)->strRep(), "'cpu'");
    f->attributeIterator_iterInc(it);
    EXPECT_FALSE(f->attributeIterator_nonNull(it));
    f->attributeIterator_iterDel(it);
}

} // namespace

namespace {

// Reads recycle their value interface only while nobody else holds it: a
// result kept by the caller keeps its value.
TEST(GenericIfReads, AKeptResultKeepsItsValue) {
    Ptr<LedBlock> block = ledBlockFactory("led", 1, 2, nullptr);
    Ptr<GenericIf> gi = KivType::genericIf(block.ptr(), false);
    // The two offsets differ so that a value overwritten by a later read would show: red must
    // still read 1 after green was fetched.
    Ptr<GenericIf> red = gi->attributeOp({LedBlock::AttrId::redOffset, Op::read}, nullptr, nullptr);
    Ptr<GenericIf> green = gi->attributeOp({LedBlock::AttrId::greenOffset, Op::read}, nullptr, nullptr);
    EXPECT_EQ(red->strRep(), "1");
    EXPECT_EQ(green->strRep(), "2");
    // With both results released the interface may use them again; the next read must then give 2
    // and nothing left over.
    red = nullptr;
    green = nullptr;
    EXPECT_EQ(gi->attributeOp({LedBlock::AttrId::greenOffset, Op::read}, nullptr, nullptr)->strRep(), "2");
    Ptr<GenericIf> constant = KivType::genericIf(static_cast<Kiv::PtrInterface const*>(block.ptr()));
    EXPECT_TRUE(constant->attributeOp({LedBlock::AttrId::redOffset, Op::read}, nullptr, nullptr)->isConst());
}

} // namespace
