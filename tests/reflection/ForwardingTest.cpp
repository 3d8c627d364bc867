// Change forwarding: a generic observer of an entity's generic interface
// hears every change of every entity type (keyed for collection members),
// deferred changes come back by the pending counts, and the interface's
// life (keep-alive, zombie, destruction) governs its adapter.
#include <HwSb820>

#include <Kiv/Builtin.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::GenericIf;
using Kiv::KivType;
using Kiv::Ptr;
using A = Sb820Config::AttrId;

using Heard = std::vector<std::string>;

// Writes each change down in arrival order as text: "263" for one reported by its id alone, "259
// 'fan1'" for one reported with a collection key. The tests can then compare plain lists of
// strings.
struct Observer : GenericIf::NotifieeConst {
    Heard heard;
    void onAttribute(Kiv::AttributeId id) override { heard.push_back(std::to_string(id)); }
    void onAttribute(Kiv::AttributeId id, Ptr<GenericIf const> const& key) override {
        heard.push_back(std::to_string(id) + " " + key->strRep().str());
    }
};

Ptr<Observer> observe(Ptr<GenericIf> const& gi) {
    Ptr<Observer> o(new Observer);
    o->isRegisteredNotifieeIs(true);
    o->notifierIs(Ptr<Kiv::PtrInterface const>(gi.ptr()));
    return o;
}

TEST(Forwarding, AGenericObserverHearsEveryChangeOfEveryEntityType) {
    // These changes happen before an observer exists, so none of them shows up in a row's expected
    // list. The local references also keep the entities alive for the raw pointers in the table.
    Ptr<Sb820Config> config = sb820ConfigFactory("cfg");
    Ptr<GpoHamImplPresentReactor> keep;
    Ptr<Sb820GpoImpl> impl(new Sb820GpoImpl("impl", output, activeHi));
    Ptr<Sb820Gpo> gpo = config->gpoIs("fan0", output, nullptr, 5, activeLo);
    Ptr<LedBlock> block = config->ledBlockIs("led", 1, 2, nullptr);
    Ptr<Sb820TempSensor> sensor =
        config->tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(2), nullptr, nullptr, temp0);
    Ptr<FanController> fans = config->fanControllerIs("fans");

    struct Case {
        char const* what;
        Kiv::PtrInterface* entity;
        std::function<void()> change;
        Heard expected;
    };
    // Rows run in order against the same entities, and some rest on an earlier one: the deleted
    // member fan1 is the one the row before it added. Ids count per type: 259 is gpo on the
    // configuration but activeType on the GPO.
    Case const cases[] = {
        {"opMode", config.ptr(), [&] { config->opModeIs(diagsMode); }, {"263"}},
        {"configReady", config.ptr(), [&] { config->configReadyIs(true); }, {"264"}},
        {"isNondestructing: nothing forwarded", config.ptr(), [&] { config->isNondestructingIs(true); config->isNondestructingIs(false); }, {}},
        {"new gpo member", config.ptr(), [&] { config->gpoIs("fan1", input, nullptr, 6, activeHi); }, {"259 'fan1'"}},
        {"deleted gpo member", config.ptr(), [&] { config->gpoDel("fan1"); }, {"259 'fan1'"}},
        {"new led block", config.ptr(), [&] { config->ledBlockIs("led2", 3, 4, nullptr); }, {"260 'led2'"}},
        {"new temp sensor", config.ptr(),
         [&] { config->tempSensorIs(Hardware::SensorId(3), Hardware::SensorId(4), nullptr, nullptr, temp1); },
         {"261 'temp1'"}},
        {"fan controller", config.ptr(), [&] { config->fanControllerIs("fans2"); }, {"262"}},
        {"gpo activeType", gpo.ptr(), [&] { gpo->activeTypeIs(Fru::activeInverted); }, {"259"}},
        {"driver lastReadState", impl.ptr(), [&] { impl->lastReadStateIs(true); }, {"263"}},
        {"driver hardwarePresent", impl.ptr(), [&] { impl->hardwarePresentIs(true); }, {"265"}},
        {"driver activeType", impl.ptr(), [&] { impl->activeTypeIs(Fru::activeInverted); }, {"258"}},
        {"led block ledConfig", block.ptr(),
         [&] { block->ledConfigIs(Ptr<Hardware::Led::LedConfig>(new Hardware::Led::LedConfig("lc"))); }, {"260"}},
        {"sensor offset", sensor.ptr(), [&] { sensor->offsetIs(Units::Celsius(2.5)); }, {"262"}},
        {"sensor truThermEnable", sensor.ptr(), [&] { sensor->truThermEnableIs(true); }, {"263"}},
        {"sensor alertDisabled", sensor.ptr(), [&] { sensor->alertDisabledIs(true); }, {"264"}},
        {"controller ham", fans.ptr(), [&] { fans->hamIs(nullptr); fans->hamIs(config->hamIs("h", 0, 16, "", "h", "", {}, {}, false)); }, {"386"}},
        {"controller fan", fans.ptr(),
         [&] {
             // The collection is keyed by the fan's id, not by its name "cpu", so the expected
             // text is the id's own string form.
             fans->fanConfigIs("cpu", Hardware::FanController::FanId(3), Hardware::FanController::FanConfigGroupId(1),
                               25000, 2, nullptr, nullptr);
         },
         {"258 " + Hardware::FanController::valueToStrep(Hardware::FanController::FanId(3)).str()}},
    };
    for (Case const& c : cases) {
        // A new interface and observer for each row start with an empty record, so only what this
        // row's change causes is compared. The observer has to be bound before the change runs.
        Ptr<GenericIf> gi = KivType::genericIf(c.entity, false);
        Ptr<Observer> o = observe(gi);
        c.change();
        EXPECT_EQ(o->heard, c.expected) << c.what;
    }
}

TEST(Forwarding, DeferredChangesComeBackByTheirPendingCounts) {
    Ptr<Sb820Config> config = sb820ConfigFactory("cfg");
    Ptr<GenericIf> gi = KivType::genericIf(config.ptr(), false);
    Ptr<Observer> o = observe(gi);

    struct Case {
        char const* what;
        std::function<void()> changes;
        Heard expected;
    };
    // One configuration and one observer serve all rows, so state carries over: member a, added by
    // the first row, is what the last one deletes. In that last row 258, 262 and 264 are reported
    // though unchanged, while the collections 260 and 261 have no pending member and are left out.
    Case const cases[] = {
        {"one member: keyed", [&] { config->gpoIs("a", input, nullptr, 1, activeHi); }, {"259 'a'"}},
        {"two members: the whole collection",
         [&] { config->gpoIs("b", input, nullptr, 2, activeHi); config->gpoIs("c", input, nullptr, 3, activeHi); }, {"259"}},
        {"a plain attribute", [&] { config->opModeIs(diagsMode); }, {"263"}},
        // Plain attributes are handled (reported) each; a collection by its count.
        {"two attributes: every forwarded one in order",
         [&] { config->opModeIs(normalMode); config->gpoDel("a"); }, {"258", "259 'a'", "262", "263", "264"}},
    };
    for (Case const& c : cases) {
        o->heard.clear();
        // Nothing may arrive while deferral is on. Switching it off delivers what is pending
        // before the call returns, so the record can be checked directly afterwards.
        gi->deferNotificationsIs(true);
        c.changes();
        EXPECT_TRUE(o->heard.empty()) << c.what;
        gi->deferNotificationsIs(false);
        EXPECT_EQ(o->heard, c.expected) << c.what;
    }
    // The pass over all attributes marks a step before each forwarded one.
    EXPECT_EQ(gi->activityStateMachine().redispatches, 8u);

    // The forced pass reports a collection as a whole, even with nothing pending.
    o->heard.clear();
    // The pass is started by hand here. Unlike in the table's last row, 259 comes without a key,
    // and 260 and 261 appear too.
    gi->pendingAttrIdIs(Kiv::PtrInterface::NotifieeConst::allAttributesForced);
    gi->handleNotification(nullptr);
    EXPECT_EQ(o->heard, (Heard{"258", "259", "260", "261", "262", "263", "264"}));
}

TEST(Forwarding, TheInterfaceKeepsItsEntityItsAdapterDoesNot) {
    Ptr<Sb820Config> config = sb820ConfigFactory("cfg");
    Kiv::ObjectId const id = config->kivObjectId();
    // Counted before the interface exists, so that exactly one more reference afterwards shows
    // that the adapter observing the entity adds none.
    std::uint32_t const alone = config->references();
    Ptr<GenericIf> gi = KivType::genericIf(config.ptr(), false);
    EXPECT_EQ(config->references(), alone + 1);   // the interface's reference only
    config = nullptr;
    ASSERT_TRUE(Kiv::PtrInterface::kivObjectOfId(id));
    Ptr<Observer> o = observe(gi);
    // config is null by now, so the entity is reached through the interface. valuePtr gives an
    // untyped pointer; the cast is valid because the same type was asked for.
    static_cast<Sb820Config*>(gi->valuePtr(Ptr<KivType const>(Sb820Config::_fwkType())))->opModeIs(diagsMode);
    EXPECT_EQ(o->heard, (Heard{"263"}));
    o = nullptr;   // an observer holds the interface it observes
    gi = nullptr;
    EXPECT_FALSE(Kiv::PtrInterface::kivObjectOfId(id));
}

TEST(Forwarding, AZombieOrDestroyedInterfaceForwardsNothing) {
    Ptr<Sb820Config> config = sb820ConfigFactory("cfg");
    Ptr<GenericIf> gi = KivType::genericIf(config.ptr(), false);
    Ptr<Observer> o = observe(gi);
    // Changes made in the zombie state are lost, not kept for later: of the two mode changes only
    // the second, made after the state ends, is in the record.
    gi->kivDoZombieReactors(true);
    config->opModeIs(diagsMode);
    EXPECT_TRUE(o->heard.empty());
    gi->kivDoZombieReactors(false);
    config->opModeIs(normalMode);
    EXPECT_EQ(o->heard, (Heard{"263"}));

    // The first interface's adapter is already in this count, so the second interface adds one and
    // its end must bring the number back.
    std::size_t const observers = config->kivNotifieeList().count();
    Ptr<GenericIf> second = KivType::genericIf(config.ptr(), false);
    EXPECT_EQ(config->kivNotifieeList().count(), observers + 1);
    Ptr<Observer> o2 = observe(second);
    // Without a weak reference the observer would keep the second interface alive, and clearing
    // the variable below would not end it.
    o2->isWeakReferenceIs(true);
    second = nullptr;   // the interface goes, and its adapter leaves the configuration
    EXPECT_EQ(config->kivNotifieeList().count(), observers);
    config->opModeIs(diagsMode);
    EXPECT_TRUE(o2->heard.empty());
}

} // namespace
