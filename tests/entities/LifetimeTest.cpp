// The configuration's lifetime against its observers and callers: an
// observer that drops the last holder in the middle of an operation, makers
// called on a configuration nobody holds yet, and observers that keep a
// reference while the configuration empties itself.
#include "ConfigFixture.h"

#include <string>

namespace Sb820Test {
namespace {

using Hardware::SensorId;

// A weak observer that holds the only reference to the configuration and
// drops it from the first keyed announcement it hears.
class LastHolder : public ConfigRecorder {
public:
    LastHolder(EventLog& log, Kiv::Ptr<Sb820Config> config) : ConfigRecorder(log, "H"), held(std::move(config)) {}
    using ConfigRecorder::onGpo;
    using ConfigRecorder::onLedBlock;
    using ConfigRecorder::onTempSensor;
    void onGpo(Kiv::Name const& name) override { ConfigRecorder::onGpo(name); held = nullptr; }
    void onLedBlock(Kiv::Name const& name) override { ConfigRecorder::onLedBlock(name); held = nullptr; }
    void onTempSensor(Sb820TempInput input) override { ConfigRecorder::onTempSensor(input); held = nullptr; }
    Kiv::Ptr<Sb820Config> held;
};

struct DelAllCase {
    char const* title;
    void (*fill)(Sb820Config&);   // three members
    void (*delAll)(Sb820Config&);
    char const* callback;         // the keyed callback's log name
};
void PrintTo(DelAllCase const& c, std::ostream* os) { *os << c.title; }

class DelAllDroppingTheLastHolder : public ::testing::TestWithParam<DelAllCase> {};

// The walk must not touch a freed map: every member is still deleted and
// announced, and the configuration goes once the operation has returned.
TEST_P(DelAllDroppingTheLastHolder, DeletesEveryMemberThenLetsTheConfigurationGo) {
    EventLog log;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    GetParam().fill(*config);
    Sb820Config* raw = config.ptr();
    Kiv::EntityId id = raw->entityId();
    Kiv::Ptr<LastHolder> holder(new LastHolder(log, std::move(config)));
    watching(holder, holder->held);
    holder->isWeakReferenceIs(true);
    ASSERT_EQ(raw->references(), 1u);

    GetParam().delAll(*raw);   // under the address sanitizer a walk of the freed map is reported

    EXPECT_EQ(holder->held, nullptr);
    EXPECT_EQ(Kiv::Entity::entityOfId(id), nullptr);
    int announced = 0;
    for (std::string const& line : log) announced += line.rfind(std::string("H:") + GetParam().callback + " ", 0) == 0;
    EXPECT_EQ(announced, 3);
    // The members were announced before the configuration heard of its end.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[3], "H:zeroReferences");
}

INSTANTIATE_TEST_SUITE_P(
    EachCollection, DelAllDroppingTheLastHolder,
    ::testing::Values(
        DelAllCase{"gpo",
                   [](Sb820Config& c) {
                       for (char const* n : {"fan0", "fan1", "fan2"}) c.gpoIs(n, output, nullptr, 1, activeHi);
                   },
                   [](Sb820Config& c) { c.gpoDelAll(); }, "gpo"},
        DelAllCase{"ledBlock",
                   [](Sb820Config& c) {
                       for (char const* n : {"red", "green", "amber"}) c.ledBlockIs(n, 1, 2, nullptr);
                   },
                   [](Sb820Config& c) { c.ledBlockDelAll(); }, "ledBlock"},
        DelAllCase{"tempSensor",
                   [](Sb820Config& c) {
                       for (Sb820TempInput in : {tempInt, temp0, temp3})
                           c.tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, in);
                   },
                   [](Sb820Config& c) { c.tempSensorDelAll(); }, "tempSensor"}),
    [](auto const& info) { return std::string(info.param.title); });

// ---- a configuration nobody holds yet

struct UnheldCase {
    char const* title;
    void (*use)(Sb820Config&);
    bool (*done)(Sb820Config const&);
};
void PrintTo(UnheldCase const& c, std::ostream* os) { *os << c.title; }

class OnAConfigurationNobodyHolds : public ::testing::TestWithParam<UnheldCase> {};

// The makers make the configuration their child's parent, handing out a
// counted reference to it: that must not delete a configuration whose count
// is still 0. It stays at 0 and waits for its first holder.
TEST_P(OnAConfigurationNobodyHolds, AnOperationNeitherDeletesNorAdoptsIt) {
    auto* raw = new Sb820Config("sb820");
    Kiv::EntityId id = raw->entityId();
    GetParam().use(*raw);   // under the address sanitizer a deletion here is reported by the next line
    EXPECT_EQ(raw->references(), 0u);
    EXPECT_TRUE(GetParam().done(*raw));
    Kiv::Ptr<Sb820Config> adopted(raw);
    EXPECT_EQ(Kiv::Entity::entityOfId(id), adopted);
    adopted = nullptr;
    EXPECT_EQ(Kiv::Entity::entityOfId(id), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    EachOperation, OnAConfigurationNobodyHolds,
    ::testing::Values(
        UnheldCase{"ham", [](Sb820Config& c) { chipWindow(c); },
                   [](Sb820Config const& c) { return c.ham() && c.ham()->parentRaw() == &c; }},
        UnheldCase{"gpo", [](Sb820Config& c) { c.gpoIs("fan0", output, nullptr, 1, activeHi); },
                   [](Sb820Config const& c) { return c.gpo("fan0")->parentRaw() == &c; }},
        UnheldCase{"ledBlock", [](Sb820Config& c) { c.ledBlockIs("red", 1, 2, nullptr); },
                   [](Sb820Config const& c) { return c.ledBlock("red")->parentRaw() == &c; }},
        UnheldCase{"tempSensor", [](Sb820Config& c) { c.tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, temp0); },
                   [](Sb820Config const& c) { return c.tempSensor(temp0)->parentRaw() == &c; }},
        UnheldCase{"fanController", [](Sb820Config& c) { c.fanControllerIs("fans"); },
                   [](Sb820Config const& c) { return c.fanController()->parentRaw() == &c; }},
        UnheldCase{"delete and set",
                   [](Sb820Config& c) {
                       c.gpoIs("fan0", output, nullptr, 1, activeHi);
                       c.gpoDel("fan0");
                       c.opModeIs(diagsMode);
                       c.isNondestructingIs(true);
                       c.isNondestructingIs(false);
                   },
                   [](Sb820Config const& c) { return c.gpos() == 0 && c.opMode() == diagsMode; }}),
    [](auto const& info) {
        std::string t = info.param.title;
        for (char& ch : t)
            if (ch == ' ') ch = '_';
        return t;
    });

// The fan controller's own collection hands out its this the same way.
TEST(FanControllerNobodyHolds, MakesAFanWithoutDeletingItself) {
    auto* raw = new FanController("fans");
    raw->fanConfigIs("cpu", Hardware::FanController::FanId(1), Hardware::FanController::FanConfigGroupId(0), 1, 1,
                     nullptr, nullptr);
    EXPECT_EQ(raw->references(), 0u);
    Kiv::Ptr<FanController> adopted(raw);
    EXPECT_EQ(adopted->fanConfig(Hardware::FanController::FanId(1))->parentRaw(), raw);
}

// ---- observers that keep a reference while the configuration empties itself

// Told of a member's deletion while the last holder lets go, an observer
// keeps a reference: the configuration stays, empty and whole, until that
// reference goes too. No reference ever outlives the object.
TEST(Sb820ConfigLastReference, AnObserverThatKeepsAReferenceKeepsTheEmptiedConfiguration) {
    struct Keeper : ConfigRecorder {
        using ConfigRecorder::ConfigRecorder;
        using ConfigRecorder::onGpo;
        void onGpo(Kiv::Name const& name) override {
            ConfigRecorder::onGpo(name);
            kept = const_cast<Sb820Config*>(static_cast<Sb820Config const*>(notifierRaw()));
        }
        Kiv::Ptr<Sb820Config> kept;
    };
    EventLog log;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Kiv::Ptr<Fru::PciHam> window = chipWindow(*config);
    Kiv::Ptr<Sb820Gpo> gpo = config->gpoIs("fan0", output, window, 1, activeHi);
    config->fanControllerIs("fans");
    Kiv::Ptr<Keeper> keeper = watching(Kiv::Ptr<Keeper>(new Keeper(log, "K")), config);
    keeper->isWeakReferenceIs(true);
    Kiv::EntityId id = config->entityId();

    config = nullptr;   // the configuration empties itself; the keeper keeps it

    ASSERT_EQ(Kiv::Entity::entityOfId(id), keeper->kept);
    Sb820Config& kept = *keeper->kept;
    EXPECT_EQ(kept.references(), 1u);
    EXPECT_EQ(kept.ham(), nullptr);
    EXPECT_EQ(kept.gpos(), 0u);
    EXPECT_EQ(kept.fanController(), nullptr);
    EXPECT_EQ(window->parentRaw(), nullptr);
    EXPECT_EQ(gpo->parentRaw(), nullptr);
    EXPECT_EQ(log, (EventLog{"K:zeroReferences", "K:ham", "K:gpo fan0", "K:fanController"}));
    EXPECT_EQ(keeper->notifierRaw(), &kept);   // still observing it

    log.clear();
    keeper->kept = nullptr;   // the last holder again: announced once more, then deleted
    EXPECT_EQ(Kiv::Entity::entityOfId(id), nullptr);
    EXPECT_EQ(log, (EventLog{"K:zeroReferences"}));
    EXPECT_EQ(keeper->notifier(), nullptr);
}

} // namespace
} // namespace Sb820Test
