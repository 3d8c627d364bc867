/*
 * Checks how a ControllerConfig creates, finds, iterates and deletes its fans, and what it
 * announces on the way. Tests create fans through the fixture's fan helper, and the Recorder,
 * bound in SetUp before the first fan exists, collects the id from each announcement. Creation and
 * deletion arrive through the same callback, so a fan made and then deleted leaves its id twice.
 */
#include <Hardware/FanController/ControllerConfig.h>

#include <Kiv/Exception.h>
#include <Kiv/Format.h>
#include <Kiv/Ptr.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Environment::Cooling::FanConfig;
using Environment::Cooling::FanStatus;
using Hardware::FanController::ControllerConfig;
using Hardware::FanController::Fan;
using Hardware::FanController::FanConfigGroupId;
using Hardware::FanController::FanId;

// The using declaration keeps the base's other onFanConfig overloads visible, which the override
// would otherwise hide.
class Recorder : public ControllerConfig::NotifieeConst {
public:
    using ControllerConfig::NotifieeConst::onFanConfig;
    void onFanConfig(FanId id) override { ids.push_back(id.value()); }
    std::vector<unsigned> ids;
};

class ControllerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder->isRegisteredNotifieeIs(true);
        recorder->notifierIs(controller);
    }
    // Arguments other than id, group and status are fixed, so calling it twice with the same
    // values repeats the creation exactly, and changing one value isolates that difference.
    Kiv::Ptr<Fan> fan(unsigned id, unsigned group = 1, Kiv::Ptr<FanStatus> const& status = nullptr) {
        return controller->fanConfigIs(Kiv::format("fan%u", id), FanId(id), FanConfigGroupId(group), 25000, 2,
                                       envConfig, status);
    }

    Kiv::Ptr<ControllerConfig> controller{new ControllerConfig("fans")};
    Kiv::Ptr<FanConfig> envConfig{new FanConfig("cooling")};
    Kiv::Ptr<Recorder> recorder{new Recorder};
};

TEST_F(ControllerConfigTest, CreatesAFanOnceAndAnnouncesItOnce) {
    Kiv::Ptr<Fan> first = fan(4);
    Kiv::Ptr<Fan> again = fan(4);
    EXPECT_EQ(first, again);
    EXPECT_EQ(controller->fanConfig(FanId(4)), first);
    EXPECT_EQ(first->parentRaw(), controller.ptr());
    EXPECT_EQ(first->parentAttr(), "fanConfig");
    EXPECT_EQ(first->fanEnvConfig(), envConfig);
    EXPECT_EQ(recorder->ids, std::vector<unsigned>{4});
}

TEST_F(ControllerConfigTest, RecreatingWithAnotherArgumentIsRefusedAndChangesNothing) {
    Kiv::Ptr<Fan> first = fan(4, 1);
    try {
        fan(4, 2);
        ADD_FAILURE() << "a different group was accepted";
    } catch (Kiv::NameInUseException const& e) {
        EXPECT_STREQ(e.what(), "Reinstantiating the entity with name 'fan4' where constructor parameter attribute "
                               "_groupId has a different value of 2 than the current value of 1 not allowed");
    }
    // A status given where the existing fan has none counts as a different argument too.
    EXPECT_THROW(fan(4, 1, Kiv::Ptr<FanStatus>(new FanStatus("s"))), Kiv::NameInUseException);
    EXPECT_EQ(controller->fanConfig(FanId(4)), first);
    EXPECT_EQ(recorder->ids, std::vector<unsigned>{4});
}

TEST_F(ControllerConfigTest, DeletingByIdReturnsTheFanParentless) {
    Kiv::Ptr<Fan> f = fan(7);
    EXPECT_EQ(controller->fanConfigDel(FanId(8)), nullptr);
    EXPECT_EQ(controller->fanConfigDel(FanId(7)), f);
    EXPECT_EQ(f->parentRaw(), nullptr);
    EXPECT_EQ(controller->fanConfigs(), 0u);
    EXPECT_EQ(recorder->ids, (std::vector<unsigned>{7, 7}));
}

TEST_F(ControllerConfigTest, DeletingEveryFanWhileIteratingAnnouncesEachInIterationOrder) {
    // FanId::max is included, which makes 33 fans with the ids 0 to 32.
    for (unsigned id = 0; id <= FanId::max; ++id) fan(id);
    recorder->ids.clear();
    std::vector<unsigned> order;
    // The order is taken from a first pass because iteration need not follow the numbers. The
    // second pass deletes the member the iterator stands on, and ++i must still reach the next
    // one.
    for (auto i = controller->fanConfigIterConst(); i.ptr(); ++i) order.push_back(i->fanId().value());
    for (auto i = controller->fanConfigIter(); i.ptr(); ++i) ASSERT_TRUE(controller->fanConfigDel(i));
    EXPECT_EQ(order.size(), 33u);
    EXPECT_EQ(recorder->ids, order);
    EXPECT_EQ(controller->fanConfigs(), 0u);
}

// Both controllers own a fan with id 1, so a deletion that looked only at the id would remove the
// wrong fan.
TEST_F(ControllerConfigTest, AnIteratorOfAnotherControllerDeletesNothing) {
    fan(1);
    Kiv::Ptr<ControllerConfig> other(new ControllerConfig("other"));
    other->fanConfigIs("x", FanId(1), FanConfigGroupId(0), 1, 1, nullptr, nullptr);
    auto i = other->fanConfigIter();
    EXPECT_EQ(controller->fanConfigDel(i), nullptr);
    EXPECT_EQ(controller->fanConfigs(), 1u);
}

TEST_F(ControllerConfigTest, AMutableIteratorKeepsTheControllerAlive) {
    fan(1);
    auto i = controller->fanConfigIter();
    Kiv::Ptr<Fan> f = Kiv::Ptr<Fan>(i.ptr());
    // The recorder lets go of the controller first, so that after the next assignment the iterator
    // is what keeps it alive. f holds the fan itself, which lets the test look at its parent after
    // the controller is gone.
    recorder->isRegisteredNotifieeIs(false);
    recorder->notifierIs(nullptr);
    controller = nullptr;
    EXPECT_NE(f->parentRaw(), nullptr);
    i = {};
    EXPECT_EQ(f->parentRaw(), nullptr);   // the controller let its fan go
}

TEST_F(ControllerConfigTest, NamesItsCollection) {
    EXPECT_EQ(controller->attributeString(ControllerConfig::AttrId::fanConfig), "fanConfig");
    EXPECT_EQ(controller->attributeString(6), "isNondestructing");
}

} // namespace
