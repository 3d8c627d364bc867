// Large collections, failing creations and the configuration's destruction.
#include "ConfigFixture.h"

#include "support/AllocationFailure.h"

#include <Kiv/Format.h>

#include <functional>
#include <set>
#include <string>

namespace Sb820Test {
namespace {

using Hardware::SensorId;

constexpr unsigned members = 10000;

TEST_F(ConfigTest, TenThousandMembersPerCollectionAreCreatedWalkedAndDeletedWithNothingLost) {
    a->isRegisteredNotifieeIs(false);   // the log would only cost time here
    std::set<Kiv::EntityId> ids;
    for (unsigned i = 0; i < members; ++i) {
        ids.insert(config->gpoIs(Kiv::format("gpo%05u", i), output, window, i, activeHi)->entityId());
        ids.insert(config->ledBlockIs(Kiv::format("led%05u", i), i, i + 1, nullptr)->entityId());
        // Any word is a key, inside the enumeration or not.
        ids.insert(config->tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, static_cast<Sb820TempInput>(i))
                       ->entityId());
    }
    ASSERT_EQ(ids.size(), 3 * members);
    EXPECT_EQ(config->gpos(), members);
    EXPECT_EQ(config->ledBlocks(), members);
    EXPECT_EQ(config->tempSensors(), members);

    std::set<std::string> gpoNames, ledNames;
    std::set<unsigned> inputs;
    for (auto i = config->gpoIterConst(); i.ptr(); ++i) EXPECT_TRUE(gpoNames.insert(i->name().str()).second);
    for (auto i = config->ledBlockIterConst(); i.ptr(); ++i) EXPECT_TRUE(ledNames.insert(i->name().str()).second);
    for (auto i = config->tempSensorIterConst(); i.ptr(); ++i) EXPECT_TRUE(inputs.insert(i->tempInput()).second);
    EXPECT_EQ(gpoNames.size(), members);
    EXPECT_EQ(ledNames.size(), members);
    EXPECT_EQ(inputs.size(), members);
    for (unsigned i = 0; i < members; ++i) {
        ASSERT_NE(config->gpo(Kiv::format("gpo%05u", i)), nullptr) << i;
        ASSERT_EQ(config->ledBlock(Kiv::format("led%05u", i))->redOffset(), i);
        ASSERT_EQ(config->tempSensor(static_cast<Sb820TempInput>(i))->tempInput(), i);
    }

    // Every other member by key, then the rest: by iterator, and by DelAll.
    a->isRegisteredNotifieeIs(true);
    for (unsigned i = 0; i < members; i += 2) {
        ASSERT_NE(config->gpoDel(Kiv::format("gpo%05u", i)), nullptr);
        ASSERT_NE(config->ledBlockDel(Kiv::format("led%05u", i)), nullptr);
        ASSERT_NE(config->tempSensorDel(static_cast<Sb820TempInput>(i)), nullptr);
    }
    for (auto i = config->gpoIter(); i.ptr(); ++i) ASSERT_NE(config->gpoDel(i), nullptr);
    for (auto i = config->ledBlockIter(); i.ptr(); ++i) ASSERT_NE(config->ledBlockDel(i), nullptr);
    config->tempSensorDelAll();
    EXPECT_EQ(config->gpos() + config->ledBlocks() + config->tempSensors(), 0u);
    EXPECT_EQ(log.size(), 3 * members);
    for (Kiv::EntityId id : ids) ASSERT_EQ(Kiv::Entity::entityOfId(id), nullptr) << "member " << id << " lives on";
}

// Each maker, given a name (or input) not yet used.
struct Maker {
    char const* title;
    void (*make)(Sb820Config&);
    unsigned (*made)(Sb820Config const&);   // 1 once the maker has succeeded
};
void PrintTo(Maker const& m, std::ostream* os) { *os << m.title; }

// Counts announcements without allocating, so that an armed allocation
// failure can only hit the creation itself.
class Counter : public Sb820Config::NotifieeConst {
public:
    using Sb820Config::NotifieeConst::onGpo;
    using Sb820Config::NotifieeConst::onLedBlock;
    using Sb820Config::NotifieeConst::onTempSensor;
    void onHam() override { ++calls; }
    void onGpo(Kiv::Name const&) override { ++calls; }
    void onLedBlock(Kiv::Name const&) override { ++calls; }
    void onTempSensor(Sb820TempInput) override { ++calls; }
    void onFanController() override { ++calls; }
    int calls = 0;
};

class FailingCreation : public ::testing::TestWithParam<Maker> {};

// Fails the first, second, ... allocation of the creation until one is
// not needed: every failure leaves the configuration as it was.
TEST_P(FailingCreation, AChildThatCannotBeMadeIsNotInsertedAndNothingIsAnnounced) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    chipWindow(*config);
    config->fanControllerIs("fans");
    Kiv::Ptr<Counter> counter = watching(Kiv::Ptr<Counter>(new Counter), config);
    int failures = 0;
    for (int nth = 1;; ++nth) {
        TestSupport::AllocationFailure fail(nth);
        try {
            GetParam().make(*config);
        } catch (std::bad_alloc const&) {
            ASSERT_TRUE(fail.failed());
            ASSERT_EQ(GetParam().made(*config), 0u) << "allocation " << nth;
            ASSERT_EQ(counter->calls, 0) << "allocation " << nth;
            // The children it had are still its own.
            ASSERT_EQ(config->ham()->parentRaw(), config.ptr()) << "allocation " << nth;
            ASSERT_EQ(config->fanController()->parentRaw(), config.ptr()) << "allocation " << nth;
            ++failures;
            continue;
        }
        ASSERT_FALSE(fail.failed()) << "a failed allocation was swallowed";
        break;
    }
    EXPECT_GE(failures, 1);
    EXPECT_EQ(GetParam().made(*config), 1u);
    EXPECT_EQ(counter->calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EachMaker, FailingCreation,
    ::testing::Values(
        Maker{"gpo", [](Sb820Config& c) { c.gpoIs("a rather long pin name", output, c.ham(), 3, activeLo); },
              [](Sb820Config const& c) { return c.gpos(); }},
        Maker{"ledBlock", [](Sb820Config& c) { c.ledBlockIs("a rather long block name", 1, 2, nullptr); },
              [](Sb820Config const& c) { return c.ledBlocks(); }},
        Maker{"tempSensor",
              [](Sb820Config& c) { c.tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, temp1); },
              [](Sb820Config const& c) { return c.tempSensors(); }},
        // A replacement must not let the old child go before the new one exists.
        Maker{"ham", [](Sb820Config& c) { chipWindow(c, 1); },
              [](Sb820Config const& c) { return c.ham()->size() == 1 ? 1u : 0u; }},
        Maker{"fanController", [](Sb820Config& c) { c.fanControllerIs("a rather long controller name"); },
              [](Sb820Config const& c) {
                  return c.fanController()->name() == "a rather long controller name" ? 1u : 0u;
              }}),
    [](auto const& info) { return std::string(info.param.title); });

// The whole configuration: every child is announced as it goes, in order,
// and freed unless someone else holds it.
TEST(Sb820ConfigDestruction, DeletesItsChildrenInOrderAnnouncingEachAndFreesThem) {
    EventLog log;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Kiv::Ptr<Fru::Ham> window = chipWindow(*config);
    for (char const* n : {"fan0", "fan1", "fan2"}) config->gpoIs(n, output, window, 1, activeHi);
    for (char const* n : {"red", "amber"}) config->ledBlockIs(n, 1, 2, nullptr);
    for (Sb820TempInput in : {temp0, tempInt}) config->tempSensorIs(SensorId(in), SensorId(9), nullptr, nullptr, in);
    config->fanControllerIs("fans")->fanConfigIs("cpu", Hardware::FanController::FanId(1),
                                                 Hardware::FanController::FanConfigGroupId(0), 1, 1, nullptr, nullptr);

    EventLog expected{"S:zeroReferences", "A:zeroReferences", "S:ham", "A:ham"};
    std::vector<Kiv::EntityId> children{config->ham()->entityId(), config->fanController()->entityId()};
    for (auto i = config->gpoIterConst(); i.ptr(); ++i) {
        expected.insert(expected.end(), {"S:gpo " + i->name().str(), "A:gpo " + i->name().str()});
        children.push_back(i->entityId());
    }
    for (auto i = config->ledBlockIterConst(); i.ptr(); ++i) {
        expected.insert(expected.end(), {"S:ledBlock " + i->name().str(), "A:ledBlock " + i->name().str()});
        children.push_back(i->entityId());
    }
    for (auto i = config->tempSensorIterConst(); i.ptr(); ++i) {
        std::string key = std::to_string(unsigned(i->tempInput()));
        expected.insert(expected.end(), {"S:tempSensor " + key, "A:tempSensor " + key});
        children.push_back(i->entityId());
    }
    expected.insert(expected.end(), {"S:fanController", "A:fanController"});
    Kiv::EntityId fan = config->fanController()->fanConfig(Hardware::FanController::FanId(1))->entityId();
    Kiv::Ptr<LedBlock> kept = config->ledBlock("red");   // someone else's reference

    // Weak observers, as the library's own are: they do not keep the
    // configuration alive. Both take a reference to it in every callback.
    Kiv::Ptr<ConfigRecorder> a = watching(Kiv::Ptr<ConfigRecorder>(new ConfigRecorder(log, "A")), config);
    Kiv::Ptr<ConfigRecorder> s = watching(Kiv::Ptr<ConfigRecorder>(new StateAdapterRecorder(log, "S")), config);
    for (auto* o : {a.ptr(), s.ptr()}) {
        o->isWeakReferenceIs(true);
        o->touchNotifier = true;
    }
    Kiv::EntityId root = config->entityId();
    window = nullptr;
    config = nullptr;

    EXPECT_EQ(log, expected);
    EXPECT_EQ(Kiv::Entity::entityOfId(root), nullptr);
    for (Kiv::EntityId id : children) {
        if (id == kept->entityId()) continue;
        EXPECT_EQ(Kiv::Entity::entityOfId(id), nullptr) << "child " << id;
    }
    EXPECT_EQ(Kiv::Entity::entityOfId(fan), nullptr);
    EXPECT_EQ(kept->parentRaw(), nullptr);
    // The observers are unlinked, not destroyed.
    EXPECT_EQ(a->notifier(), nullptr);
    EXPECT_EQ(s->name(), "");
    EXPECT_EQ(a->references(), 1u);
}

// An observer that re-creates children while the configuration goes (as a
// careless replica might) leaves none with a link to the dead parent.
TEST(Sb820ConfigDestruction, ChildrenMadeDuringTheDestructionAreLetGoToo) {
    struct Recreator : Sb820Config::NotifieeConst {
        void onFanController() override {
            auto* config = const_cast<Sb820Config*>(static_cast<Sb820Config const*>(notifierRaw()));
            late = config->gpoIs("late", input, nullptr, 0, activeLo);
            lateHam = chipWindow(*config);
            lateController = config->fanControllerIs("late");
        }
        Kiv::Ptr<Sb820Gpo> late;
        Kiv::Ptr<Fru::PciHam> lateHam;
        Kiv::Ptr<FanController> lateController;
    };
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    config->fanControllerIs("fans");
    Kiv::Ptr<Recreator> r = watching(Kiv::Ptr<Recreator>(new Recreator), config);
    r->isWeakReferenceIs(true);
    config = nullptr;
    ASSERT_NE(r->late, nullptr);
    EXPECT_EQ(r->late->parentRaw(), nullptr);
    EXPECT_EQ(r->lateHam->parentRaw(), nullptr);
    EXPECT_EQ(r->lateController->parentRaw(), nullptr);
}

} // namespace
} // namespace Sb820Test
