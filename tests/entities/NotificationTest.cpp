// Binding, registration, call order and failure reporting of the observers
// of the configuration entities.
#include "ConfigFixture.h"

#include <Kiv/Notifier.h>

namespace Sb820Test {
namespace {

// The fixture binds A first and the state adapter S is bound last of all, yet S is called ahead of
// both. Ordinary observers follow in the order they were linked.
TEST_F(ConfigTest, StateAdaptersAreCalledFirstAndReRegisteringMovesAnObserverLast) {
    auto b = recorder("B");
    auto s = watching(Kiv::Ptr<ConfigRecorder>(new StateAdapterRecorder(log, "S")), config);
    config->opModeIs(diagsMode);
    EXPECT_EQ(log, (EventLog{"S:opMode", "A:opMode", "B:opMode"}));

    // Unregistering unlinks A and registering links it again at the end, so A now comes after B. S
    // keeps its place at the front.
    a->isRegisteredNotifieeIs(false);
    a->isRegisteredNotifieeIs(true);
    log.clear();
    config->opModeIs(normalMode);
    EXPECT_EQ(log, (EventLog{"S:opMode", "B:opMode", "A:opMode"}));
}

// A state adapter is linked at the front of the list. S1 goes before A, then S2 goes before S1,
// which gives S2, S1, A.
TEST_F(ConfigTest, TheMostRecentlyBoundStateAdapterComesFirst) {
    auto s1 = watching(Kiv::Ptr<ConfigRecorder>(new StateAdapterRecorder(log, "S1")), config);
    auto s2 = watching(Kiv::Ptr<ConfigRecorder>(new StateAdapterRecorder(log, "S2")), config);
    config->configReadyIs(true);
    EXPECT_EQ(log, (EventLog{"S2:configReady", "S1:configReady", "A:configReady"}));
}

// The fixture has already bound and registered A, so both calls repeat a state that holds. A
// second link would show as a count of 2 and as a second log entry.
TEST_F(ConfigTest, BindingOrRegisteringTwiceLinksOnce) {
    a->notifierIs(config);
    a->isRegisteredNotifieeIs(true);
    EXPECT_EQ(config->kivNotifieeList().count(), 1u);
    config->configReadyIs(true);
    EXPECT_EQ(log, EventLog{"A:configReady"});
}

// Being bound and being registered are separate states. The name is still read through the
// notifier, while the configuration's list no longer contains A.
TEST_F(ConfigTest, AnUnregisteredObserverKeepsItsNotifierButHearsNothing) {
    a->isRegisteredNotifieeIs(false);
    EXPECT_EQ(a->name(), "sb820");
    EXPECT_TRUE(config->kivNotifieeList().empty());
    config->opModeIs(diagsMode);
    EXPECT_TRUE(log.empty());
}

TEST_F(ConfigTest, UnbindingLeavesTheListAndTheName) {
    a->notifierIs(nullptr);
    EXPECT_EQ(a->name(), "");
    EXPECT_TRUE(config->kivNotifieeList().empty());
    EXPECT_TRUE(a->isRegisteredNotifiee());   // it would link again when bound
}

// A block is not a configuration, so the observer ends up with no notifier. The attempt also gives
// up the earlier binding, which is why both lists are empty.
TEST_F(ConfigTest, AConfigurationObserverBoundToALedBlockHasNoNotifier) {
    Kiv::Ptr<LedBlock> block = config->ledBlockIs("power", 1, 2, nullptr);
    a->notifierIs(block);
    EXPECT_EQ(a->notifier(), nullptr);
    EXPECT_EQ(a->name(), "");
    EXPECT_TRUE(block->kivNotifieeList().empty());
    EXPECT_TRUE(config->kivNotifieeList().empty());
}

// The list does not keep an observer alive: b is its only holder, so clearing b destroys it, and
// it must unlink itself or the next pass would call a dead object.
TEST_F(ConfigTest, ADestroyedObserverLeavesTheList) {
    auto b = recorder("B");
    b = nullptr;
    EXPECT_EQ(config->kivNotifieeList().count(), 1u);
    config->opModeIs(diagsMode);
    EXPECT_EQ(log, EventLog{"A:opMode"});
}

// A logs its callback before it throws. The exception is caught for that one observer and handed
// back to it with the id of the attribute, 259 for a gpo, and then the pass goes on to B.
TEST_F(ConfigTest, AFailingObserverIsToldWithTheAttributeIdAndTheNextIsStillCalled) {
    a->throwOn = "gpo";
    auto b = recorder("B");
    Kiv::Ptr<Sb820Gpo> g = config->gpoIs("fan0", output, window, 5, activeHi);
    EXPECT_EQ(log, (EventLog{"A:gpo fan0", "A:exception 259", "B:gpo fan0"}));
    EXPECT_EQ(config->gpo("fan0"), g);   // the change stands
}

struct FailingCallback {
    char const* callback;
    Kiv::AttributeId id;
    // Must cause exactly one announcement, because the test expects two log lines: the callback
    // and the failure report.
    void (*change)(Sb820Config&);
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailingCallback.
void PrintTo(FailingCallback const& c, std::ostream* os) { *os << c.callback; }

// ConfigTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class FailureIds : public ConfigTest, public ::testing::WithParamInterface<FailingCallback> {};

// With A as the only observer, a change of opMode logs "A:opMode" and then "A:exception 263".
TEST_P(FailureIds, EachAnnouncementReportsItsOwnId) {
    a->throwOn = GetParam().callback;
    GetParam().change(*config);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "A:exception " + std::to_string(GetParam().id));
}

// The callback text serves both as the throwOn value and as the test's name, so it must be unique
// and a valid identifier part.
INSTANTIATE_TEST_SUITE_P(
    EachAttribute, FailureIds,
    ::testing::Values(FailingCallback{"ham", 258, [](Sb820Config& c) { c.hamDel(); }},
                      FailingCallback{"ledBlock", 260, [](Sb820Config& c) { c.ledBlockIs("b", 1, 2, nullptr); }},
                      FailingCallback{"tempSensor", 261,
                                      [](Sb820Config& c) {
                                          c.tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(2), nullptr,
                                                         nullptr, temp0);
                                      }},
                      FailingCallback{"fanController", 262, [](Sb820Config& c) { c.fanControllerIs("f"); }},
                      FailingCallback{"opMode", 263, [](Sb820Config& c) { c.opModeIs(diagsMode); }},
                      FailingCallback{"configReady", 264, [](Sb820Config& c) { c.configReadyIs(true); }},
                      FailingCallback{"isNondestructing", 6,
                                      [](Sb820Config& c) {
                                          // The configuration's own setter announces each change,
                                          // so going back through it would log two more lines. The
                                          // qualified call runs the base setter instead and leaves
                                          // the log at two.
                                          c.isNondestructingIs(true);
                                          c.Kiv::PtrInterface::isNondestructingIs(false);   // quietly back
                                      }},
                      FailingCallback{"zeroReferences", 5, [](Sb820Config& c) { c.zeroReferencesIs(false); }}),
    [](auto const& info) { return std::string(info.param.callback); });

TEST_F(ConfigTest, AnObserverThatDropsTheLastReferenceLetsThePassFinishFirst) {
    // A strong observer would keep the configuration alive; make A weak.
    a->isWeakReferenceIs(true);
    auto b = recorder("B");
    b->isWeakReferenceIs(true);
    struct Dropper : ConfigRecorder {
        Dropper(EventLog& log, Kiv::Ptr<Sb820Config>& held) : ConfigRecorder(log, "D"), held_(held) {}
        void onOpMode() override { ConfigRecorder::onOpMode(); held_ = nullptr; }
        // Refers to the fixture's own config pointer, so clearing it inside the callback takes
        // away the caller's reference during the call.
        Kiv::Ptr<Sb820Config>& held_;
    };
    Kiv::Ptr<Dropper> d(new Dropper(log, config));
    d->isRegisteredNotifieeIs(true);
    d->notifierIs(config);
    d->isWeakReferenceIs(true);
    // The links stand as A, B, D here. Moving A and then B to the end puts D first, so the
    // reference is dropped while two observers are still waiting for their call.
    a->isRegisteredNotifieeIs(false);   // order: D, then A, then B
    a->isRegisteredNotifieeIs(true);
    b->isRegisteredNotifieeIs(false);
    b->isRegisteredNotifieeIs(true);
    // Keeps the window alive past the configuration, so that its parent link can be read
    // afterwards.
    Kiv::Ptr<Fru::PciHam> w = config->ham();
    config->opModeIs(diagsMode);   // D drops the configuration from its callback
    EXPECT_EQ(config, nullptr);
    // The operation keeps the configuration until it returns: everyone hears
    // of the mode, then of the last reference and of the window going.
    EXPECT_EQ(log, (EventLog{"D:opMode", "A:opMode", "B:opMode", "D:zeroReferences", "A:zeroReferences",
                             "B:zeroReferences", "D:ham", "A:ham", "B:ham"}));
    EXPECT_EQ(w->parentRaw(), nullptr);
    EXPECT_EQ(a->notifier(), nullptr);
    EXPECT_EQ(d->notifier(), nullptr);
}

// The seven entries are three creations, one gpoNotify and three deletions, as each collection
// holds a single member.
TEST_F(ConfigTest, KeylessAndImmediateCallbacksAreNeverDelivered) {
    config->gpoIs("g", output, window, 1, activeLo);
    config->ledBlockIs("l", 1, 2, nullptr);
    config->tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(1), nullptr, nullptr, temp0);
    config->gpoNotify("g");
    config->gpoDelAll();
    config->ledBlockDelAll();
    config->tempSensorDelAll();
    for (std::string const& e : log) EXPECT_EQ(e.find("()"), std::string::npos) << e;
    for (std::string const& e : log) EXPECT_EQ(e.find("kivImmediate"), std::string::npos) << e;
    EXPECT_EQ(log.size(), 7u);
}

// ---- LedBlock

class LedBlockTest : public ConfigTest {
protected:
    // A is already registered when the block is made, so the log starts with A's entry for it. The
    // tests that compare the log clear it first.
    Kiv::Ptr<LedBlock> block = config->ledBlockIs("power", 0x40, 0x41, ledConfig);
    Kiv::Ptr<LedBlockRecorder> l =
        watching(Kiv::Ptr<LedBlockRecorder>(new LedBlockRecorder(log, "L")), block);
};

TEST_F(LedBlockTest, LedConfigIsAnnouncesOnlyAnotherObject) {
    // Of the four calls after this, the first sets the object already held and the last sets null
    // over null. Only the two real changes are logged.
    log.clear();
    block->ledConfigIs(ledConfig);
    EXPECT_TRUE(log.empty());
    Kiv::Ptr<Hardware::Led::LedConfig> other(new Hardware::Led::LedConfig("other"));
    block->ledConfigIs(other);
    block->ledConfigIs(nullptr);
    block->ledConfigIs(nullptr);
    EXPECT_EQ(log, (EventLog{"L:ledConfig", "L:ledConfig"}));
    EXPECT_EQ(block->ledConfig(), nullptr);
}

// Ids are counted per class: 260 is ledConfig here but ledBlock in the configuration. Setting
// isNondestructing to true twice is announced once, and zeroReferences is announced although the
// block is still held.
TEST_F(LedBlockTest, FrameworkFlagsAndFailuresAreAnnouncedLikeTheConfiguration) {
    log.clear();
    l->throwOn = "ledConfig";
    block->ledConfigIs(nullptr);
    block->zeroReferencesIs(false);
    block->isNondestructingIs(true);
    block->isNondestructingIs(true);
    block->isNondestructingIs(false);
    EXPECT_EQ(log, (EventLog{"L:ledConfig", "L:exception 260", "L:zeroReferences", "L:isNondestructing",
                             "L:isNondestructing"}));
}

// The mirror image of binding a configuration observer to a block: l leaves the block's list
// without joining the configuration's, whose count of 1 is A.
TEST_F(LedBlockTest, ABlockObserverBoundToTheConfigurationHasNoNotifier) {
    l->notifierIs(config);
    EXPECT_EQ(l->name(), "");
    EXPECT_TRUE(block->kivNotifieeList().empty());
    EXPECT_EQ(config->kivNotifieeList().count(), 1u);
}

// A block made outside a configuration has neither a parent nor a next link. Id 6 names the same
// framework flag as in the configuration.
TEST(LedBlock, TheFactoryMakesAParentlessBlock) {
    Kiv::Ptr<LedBlock> b = ledBlockFactory("spare", 7, 8, nullptr);
    EXPECT_EQ(b->name(), "spare");
    EXPECT_EQ(b->redOffset(), 7u);
    EXPECT_EQ(b->greenOffset(), 8u);
    EXPECT_EQ(b->ledConfig(), nullptr);
    EXPECT_EQ(b->parentRaw(), nullptr);
    EXPECT_EQ(b->fwkHmNext, nullptr);
    EXPECT_EQ(b->attributeString(LedBlock::AttrId::redOffset), "redOffset");
    EXPECT_EQ(b->attributeString(259), "greenOffset");
    EXPECT_EQ(b->attributeString(260), "ledConfig");
    EXPECT_EQ(b->attributeString(6), "isNondestructing");
}

// ---- FanController

class FanControllerTest : public ConfigTest {
protected:
    Kiv::Ptr<FanController> controller = config->fanControllerIs("fans");
    // Bound before the controller's own observer, which is why C precedes F in the logs. Swapping
    // the two members would change that order.
    Kiv::Ptr<ControllerConfigRecorder> base =
        watching(Kiv::Ptr<ControllerConfigRecorder>(new ControllerConfigRecorder(log, "C")), controller);
    Kiv::Ptr<FanControllerRecorder> own =
        watching(Kiv::Ptr<FanControllerRecorder>(new FanControllerRecorder(log, "F")), controller);
};

// C, which observes through the base type, stays silent. Setting the same window again, or null
// twice, adds nothing, so four calls give two entries.
TEST_F(FanControllerTest, OnlyItsOwnObserversHearOfTheWindow) {
    log.clear();
    Kiv::Ptr<Fru::PciHam> w = config->ham();
    controller->hamIs(w);
    controller->hamIs(w);
    controller->hamIs(nullptr);
    controller->hamIs(nullptr);
    EXPECT_EQ(log, (EventLog{"F:ham", "F:ham"}));
    EXPECT_EQ(controller->ham(), nullptr);
}

TEST_F(FanControllerTest, BaseAnnouncementsReachBothKindsOfObserver) {
    log.clear();
    controller->fanConfigIs("cpu", Hardware::FanController::FanId(3), Hardware::FanController::FanConfigGroupId(1),
                            25000, 2, nullptr, nullptr);
    EXPECT_EQ(log, (EventLog{"C:fanConfig 3", "F:fanConfig 3"}));
}

// The window stays set although the observer failed, and C gets no report of the failure.
TEST_F(FanControllerTest, AFailedOnHamIsReportedWith386) {
    log.clear();
    own->throwOn = "ham";
    controller->hamIs(config->ham());
    EXPECT_EQ(log, (EventLog{"F:ham", "F:exception 386"}));
    EXPECT_EQ(controller->ham(), config->ham());
}

TEST_F(FanControllerTest, NamesItsWindowAndDefersTheRestToItsBase) {
    EXPECT_EQ(controller->attributeString(FanController::AttrId::ham), "ham");
    EXPECT_EQ(controller->attributeString(FanController::AttrId::fanConfig), "fanConfig");
    EXPECT_TRUE(controller->kivHasAttrLogInterface());
}

// ---- Sb820TempSensor

TEST_F(ConfigTest, ASensorAnnouncesItsBaseAttributesAndNamesItsInput) {
    // The first sensor id becomes the name, "2", while the key in the configuration's collection
    // is the input, temp3.
    Kiv::Ptr<Sb820TempSensor> s =
        config->tempSensorIs(Hardware::SensorId(2), Hardware::SensorId(7), envConfig, envStatus, temp3);
    // onOffset is declared for the sensor's base attributes, so this shows that an observer of the
    // derived type receives them too.
    struct Watcher : Sb820TempSensor::Notifiee {
        void onOffset() override { ++offsets; }
        int offsets = 0;
    };
    Kiv::Ptr<Watcher> w = watching(Kiv::Ptr<Watcher>(new Watcher), s);
    s->offsetIs(Units::Celsius(-2.5));
    EXPECT_EQ(w->offsets, 1);
    EXPECT_EQ(w->name(), "2");
    EXPECT_EQ(s->attributeString(Sb820TempSensor::AttrId::tempInput), "tempInput");
    EXPECT_EQ(s->attributeString(Sb820TempSensor::AttrId::offset), "offset");
    EXPECT_EQ(s->fwkKey(), temp3);
    EXPECT_TRUE(s->kivHasAttrLogInterface());
}

} // namespace
} // namespace Sb820Test
