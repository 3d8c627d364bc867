// The GPO handle and driver bases: assertion through the driver, the state
// the bases keep and announce, and their attribute texts.
#include <Fru/ActiveType.h>
#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>

#include <Kiv/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records the hooks called; doSet can be made to fail.
class FakeDriver : public Fru::GpoImpl {
public:
    using GpoImpl::GpoImpl;
    std::vector<std::string> calls;
    bool failSet = false;
    void doSet() override {
        // Throws before the call is recorded, so a refused set leaves no doSet in calls.
        if (failSet) throw Kiv::RangeException("refused");
        calls.push_back("doSet");
    }
    void doClear() override { calls.push_back("doClear"); }
    void doRead() override { calls.push_back("doRead"); }
};

// doMakeImpl installs a fresh FakeDriver through implIs whenever it runs, and made counts the
// runs. Tests call it directly when they need a driver before the first assertion.
class FakeGpo : public Fru::Gpo {
public:
    using Gpo::Gpo;
    int made = 0;
    void doMakeImpl() override {
        ++made;
        implIs(Kiv::Ptr<Fru::GpoImpl>(new FakeDriver("driver")));
    }
    // The cast is unchecked: it relies on doMakeImpl having installed the driver, so use it only
    // after that or after an assertion.
    FakeDriver* driver() const { return static_cast<FakeDriver*>(impl().ptr()); }
};

class GpoObserver : public Fru::Gpo::NotifieeConst {
public:
    int activeType = 0;
    void onActiveType() override { ++activeType; }
};

TEST(ActiveTypeInstanceTest, AcceptsTheEnumeratorsAndRefusesEveryOtherNumber) {
    EXPECT_EQ(Fru::ActiveTypeInstance(0), Fru::activeNormal);
    EXPECT_EQ(Fru::ActiveTypeInstance(1), Fru::activeInverted);
    // 2 is the first number past the enumerators. The last two have the top bit set and would be
    // negative as a signed 32-bit int, so a signed upper-limit test alone would let them through.
    for (unsigned int bad : {2u, 7u, 0x80000000u, 0xFFFFFFFFu}) {
        try {
            Fru::ActiveTypeInstance(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (Kiv::RangeException const& e) {
            // The text is the type's name alone, without the refused number.
            EXPECT_STREQ(e.what(), "ActiveType");
        }
    }
}

TEST(GpoTest, AssertingMakesTheDriverOnceAndDrivesItByTheActiveType) {
    Kiv::Ptr<FakeGpo> gpo(new FakeGpo("fan0"));
    gpo->assertedIs(true);
    gpo->assertedIs(false);
    EXPECT_EQ(gpo->made, 1);
    gpo->activeTypeIs(Fru::activeInverted);
    gpo->assertedIs(true);
    gpo->assertedIs(false);
    // With the normal type asserting gives doSet and deasserting doClear; with the inverted type
    // the two swap. Changing the type calls no hook by itself, or there would be more than four
    // entries.
    EXPECT_EQ(gpo->driver()->calls, (std::vector<std::string>{"doSet", "doClear", "doClear", "doSet"}));
    // asserted() keeps the logical state, which is false here although the last hook was doSet.
    EXPECT_FALSE(gpo->asserted());
}

TEST(GpoTest, AFailingDriverLeavesTheAssertedStateAsItWas) {
    Kiv::Ptr<FakeGpo> gpo(new FakeGpo("fan0"));
    // Makes the driver by hand, since failSet has to be set before the first assertion. The
    // exception of doSet comes out of assertedIs, which must not keep the new state when the
    // driver fails.
    gpo->doMakeImpl();
    gpo->driver()->failSet = true;
    EXPECT_THROW(gpo->assertedIs(true), Kiv::RangeException);
    EXPECT_FALSE(gpo->asserted());
}

TEST(GpoTest, ActiveTypeIsAnnouncedOnAChangeAndGivenToEveryDriver) {
    Kiv::Ptr<FakeGpo> gpo(new FakeGpo("fan0"));
    Kiv::Ptr<GpoObserver> observer(new GpoObserver);
    observer->notifierIs(gpo);
    observer->isRegisteredNotifieeIs(true);
    gpo->doMakeImpl();
    gpo->activeTypeIs(Fru::activeInverted);
    gpo->activeTypeIs(Fru::activeInverted);
    EXPECT_EQ(observer->activeType, 1);
    EXPECT_EQ(gpo->driver()->activeType(), Fru::activeInverted);
    // Replaces the driver. A new one starts as activeNormal, so the inverted type below must have
    // come from the GPO.
    gpo->doMakeImpl();
    EXPECT_EQ(gpo->driver()->activeType(), Fru::activeInverted) << "a new driver starts with the GPO's";
    // Calls the dispatcher directly: the id alone leads to onActiveType, with no change to the
    // GPO, so the count goes from 1 to 2.
    observer->onAttribute(Fru::Gpo::AttrId::activeType);
    EXPECT_EQ(observer->activeType, 2);
}

class DriverObserver : public Fru::GpoImpl::NotifieeConst {
public:
    std::vector<std::string> calls;
    void onActiveType() override { calls.push_back("activeType"); }
    void onLastReadState() override { calls.push_back("lastReadState"); }
    void onHardwarePresent() override { calls.push_back("hardwarePresent"); }
};

TEST(GpoImplTest, EachStateIsAnnouncedOnlyWhenItChanges) {
    Kiv::Ptr<FakeDriver> driver(new FakeDriver("driver"));
    Kiv::Ptr<DriverObserver> observer(new DriverObserver);
    observer->notifierIs(driver);
    observer->isRegisteredNotifieeIs(true);
    struct Case {
        char const* callback;
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    // Maps each state to a bool so that one loop can test all three; for activeType, true stands
    // for activeInverted.
    Case const cases[] = {
        {"activeType", [&](bool on) { driver->activeTypeIs(on ? Fru::activeInverted : Fru::activeNormal); },
         [&] { return driver->activeType() == Fru::activeInverted; }},
        {"lastReadState", [&](bool on) { driver->lastReadStateIs(on); }, [&] { return driver->lastReadState(); }},
        {"hardwarePresent", [&](bool on) { driver->hardwarePresentIs(on); },
         [&] { return driver->hardwarePresent(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.callback);
        observer->calls.clear();
        EXPECT_FALSE(c.get());
        // Of the four settings, this one and the second true change nothing; the two real changes
        // give the two callbacks expected.
        c.set(false);
        c.set(true);
        c.set(true);
        EXPECT_TRUE(c.get());
        c.set(false);
        EXPECT_EQ(observer->calls, (std::vector<std::string>{c.callback, c.callback}));
    }
    // doSet is an id that leads to none of the recorded callbacks, so four ids give three entries.
    observer->calls.clear();
    for (Kiv::AttributeId id : {Fru::GpoImpl::AttrId::activeType, Fru::GpoImpl::AttrId::lastReadState,
                                Fru::GpoImpl::AttrId::hardwarePresent, Fru::GpoImpl::AttrId::doSet})
        observer->onAttribute(id);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"activeType", "lastReadState", "hardwarePresent"}));
}

TEST(GpoAttributeTextTest, NamesTheOwnIdsAndLeavesTheOthersToTheEntity) {
    Kiv::Ptr<FakeGpo> gpo(new FakeGpo("fan0"));
    Kiv::Ptr<FakeDriver> driver(new FakeDriver("driver"));
    // Ids have meaning only within a class: 259 is activeType for the GPO but doSet for the
    // driver.
    EXPECT_EQ(gpo->attributeString(259), "activeType");
    EXPECT_EQ(gpo->attributeString(261), "doMakeImpl");
    EXPECT_EQ(gpo->attributeString(Kiv::Entity::AttrId::isNondestructing), "isNondestructing");
    struct Case {
        Kiv::AttributeId id;
        char const* text;
    };
    for (Case c : {Case{258, "activeType"}, Case{259, "doSet"}, Case{260, "doClear"}, Case{263, "lastReadState"},
                   Case{264, "doRead"}, Case{265, "hardwarePresent"}, Case{6, "isNondestructing"}})
        EXPECT_EQ(driver->attributeString(c.id), c.text) << c.id;
}

} // namespace
