// The hardware-present reactor, alone and as the driver's attribute.
#include "support/ObjectWatch.h"

#include "gpo/GpoHamImplPresentReactor.h"
#include "gpo/Sb820GpoImpl.h"

#include <Fru/GpoImpl.h>
#include <Fru/MemoryHamImpl.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Hardware::Sb820;
using Reactor = GpoHamImplPresentReactor;

// Records every hardwarePresentIs it gets.
class PresenceDriver : public Fru::GpoImpl {
public:
    using GpoImpl::GpoImpl;
    // Keeps the values in order, so a test can tell a repeated or missing report from a correct
    // final state.
    std::vector<bool> reported;
    void doSet() override {}
    void doClear() override {}
    void doRead() override {}
    void hardwarePresentIs(bool present) override {
        reported.push_back(present);
        // Passes the value on to the base class, so recording it does not stop the driver from
        // taking on the new state.
        GpoImpl::hardwarePresentIs(present);
    }
};

class ReactorTest : public testing::Test {
protected:
    Kiv::Ptr<Fru::HamImpl> chip{new Fru::MemoryHamImpl("chip", 16)};
    Kiv::Ptr<PresenceDriver> driver{new PresenceDriver("driver")};

    // Asks the notifier's list rather than the reactor, because a reactor can count itself
    // registered while it is in no list, as it does without a notifier.
    bool observes(Fru::HamImpl const& impl, Reactor const& r) const {
        return impl.kivNotifieeList().contains(&r);
    }
};

TEST_F(ReactorTest, CopiesThePresenceBeforeTheConstructorReturnsAndRegisters) {
    // Set before the reactor exists, so the single true reported below can only come from the copy
    // made during construction.
    chip->hardwarePresentIs(true);
    Kiv::Ptr<Reactor> reactor(new Reactor(chip, driver));
    EXPECT_EQ(driver->reported, std::vector<bool>{true});
    EXPECT_TRUE(observes(*chip, *reactor));
    EXPECT_EQ(reactor->name(), "chip");
    EXPECT_EQ(reactor->hamImplInput(), chip);
    EXPECT_EQ(reactor->kivFwkActivity(), nullptr);

    // The first call is a change and reaches the driver before the call returns. The second sets
    // the same value and is not announced.
    chip->hardwarePresentIs(false);
    chip->hardwarePresentIs(false);
    EXPECT_EQ(driver->reported, (std::vector<bool>{true, false}));
}

TEST_F(ReactorTest, WithoutANotifierItCopiesNothingButRegisters) {
    Kiv::Ptr<Reactor> reactor(new Reactor(nullptr, driver));
    EXPECT_TRUE(driver->reported.empty());
    // Registration is remembered even with no notifier to register with, so the later
    // notifierIs(chip) both copies the state and joins the chip's list without a further call.
    EXPECT_TRUE(reactor->isRegisteredNotifiee());
    EXPECT_EQ(reactor->name(), "");
    reactor->handleHardwarePresent();
    EXPECT_TRUE(driver->reported.empty());

    chip->hardwarePresentIs(true);
    reactor->notifierIs(chip);
    EXPECT_EQ(driver->reported, std::vector<bool>{true});
    EXPECT_TRUE(observes(*chip, *reactor));
}

TEST_F(ReactorTest, RetargetingCopiesTheNewStateAndIgnoresTheSameOrAForeignObject) {
    Kiv::Ptr<Reactor> reactor(new Reactor(chip, driver));
    // Drops the value copied by the constructor, so that whatever is reported from here on comes
    // from retargeting.
    driver->reported.clear();
    reactor->notifierIs(chip);
    reactor->hamImplInputIs(chip);
    EXPECT_TRUE(driver->reported.empty()) << "the same notifier was copied again";

    Kiv::Ptr<Fru::HamImpl> other(new Fru::MemoryHamImpl("other", 16));
    other->hardwarePresentIs(true);
    // Moving to another implementation leaves the old list, joins the new one, copies the new
    // presence and takes over the new name.
    reactor->hamImplInputIs(other);
    EXPECT_EQ(driver->reported, std::vector<bool>{true});
    EXPECT_FALSE(observes(*chip, *reactor));
    EXPECT_TRUE(observes(*other, *reactor));
    EXPECT_EQ(reactor->name(), "other");

    reactor->notifierIs(driver);   // not a HamImpl: counts as none
    EXPECT_EQ(reactor->hamImpl(), nullptr);
    EXPECT_FALSE(observes(*other, *reactor));
    // Losing the notifier does not clear the registration, so a later HamImpl would be observed at
    // once.
    EXPECT_TRUE(reactor->isRegisteredNotifiee());
}

TEST_F(ReactorTest, OnceMarkedForDeletionItForwardsNothing) {
    Kiv::Ptr<Reactor> reactor(new Reactor(chip, driver));
    reactor->hasNotificationActiveIs(true);
    driver->reported.clear();
    // Marking takes the reactor out of the chip's list. The direct callback and the retargeting
    // that follow must not reach the driver either, although both would normally copy a value.
    reactor->kivDoZombieReactors(true);
    EXPECT_TRUE(reactor->kivMarkedForDeletion());
    EXPECT_FALSE(observes(*chip, *reactor));
    reactor->onHardwarePresent();
    Kiv::Ptr<Fru::HamImpl> other(new Fru::MemoryHamImpl("other", 16));
    reactor->notifierIs(other);
    EXPECT_TRUE(driver->reported.empty());

    reactor->kivDoZombieReactors(false);
    EXPECT_FALSE(reactor->kivMarkedForDeletion());
    // The target set while the reactor was marked has been kept: once the mark is gone, a change
    // of other is forwarded. Unmarking itself copied nothing, as the single entry shows.
    other->hardwarePresentIs(true);
    EXPECT_EQ(driver->reported, std::vector<bool>{true});
}

TEST_F(ReactorTest, DeactivationKeepsTheRegistrationInBit19) {
    Kiv::Ptr<Reactor> reactor(new Reactor(chip, driver));
    reactor->hasNotificationActiveIs(true);
    // Deactivation leaves the chip's list but notes in bit 19 that the reactor was registered, and
    // activation uses that note to register it again.
    reactor->hasNotificationActiveIs(false);
    EXPECT_FALSE(observes(*chip, *reactor));
    EXPECT_TRUE(reactor->kiv_bitSet().test(19));
    reactor->hasNotificationActiveIs(true);
    EXPECT_TRUE(observes(*chip, *reactor));

    // Deactivated while unregistered: activation leaves it unregistered.
    reactor->isRegisteredNotifieeIs(false);
    reactor->hasNotificationActiveIs(false);
    EXPECT_FALSE(reactor->kiv_bitSet().test(19));
    reactor->hasNotificationActiveIs(true);
    EXPECT_FALSE(reactor->isRegisteredNotifiee());
}

TEST_F(ReactorTest, DeferredNotificationsGoThroughTheDefaultDispatch) {
    Kiv::Ptr<Reactor> reactor(new Reactor(chip, driver));
    driver->reported.clear();
    // The chip's presence has not changed, so the false reported next is its current state, copied
    // because the pending id was dispatched.
    reactor->pendingAttrIdIs(Fru::HamImpl::AttrId::hardwarePresent);
    reactor->handleNotification(nullptr);
    EXPECT_EQ(driver->reported, std::vector<bool>{false});
    EXPECT_EQ(reactor->pendingAttrId(), 0u);

    // Neither allAttributes nor the id of size leads to the presence callback, so the count stays
    // at the one report from before.
    reactor->pendingAttrIdIs(Kiv::PtrInterface::NotifieeConst::allAttributes);
    reactor->handleNotification(nullptr);
    reactor->pendingAttrIdIs(Fru::HamImpl::AttrId::size);
    reactor->handleNotification(nullptr);
    EXPECT_EQ(driver->reported.size(), 1u);
}

TEST_F(ReactorTest, DestructionLeavesTheListAndReleasesTheDriver) {
    TestSupport::ObjectWatch watch;
    watch.watch(*driver);
    {
        Kiv::Ptr<Reactor> reactor(new Reactor(chip, driver));
        reactor->hasNotificationActiveIs(true);
        // The fixture gives up its reference, which leaves the reactor's as the one that keeps the
        // driver alive. When the block ends, the reactor goes and the driver with it.
        driver = nullptr;
        EXPECT_EQ(watch.live(), 1u);
    }
    EXPECT_EQ(watch.live(), 0u);
    EXPECT_TRUE(chip->kivNotifieeList().empty());
}

// The reactor attribute of the driver.
class DriverReactorTest : public ReactorTest {
protected:
    Kiv::Ptr<Sb820GpoImpl> pin{new Sb820GpoImpl("pin", output, activeLo)};
    // A reactor holds a reference to its driver, and these tests also pass pin as the driver of
    // the reactor that pin stores. The two would keep each other alive, so the reactor is removed
    // here to break the cycle.
    void TearDown() override { pin->gpoHamImplPresentReactorDel(); }
};

TEST_F(DriverReactorTest, IsRetargetedWhenItServesTheSameDriverAndReplacedOtherwise) {
    Kiv::Ptr<Reactor> first = pin->gpoHamImplPresentReactorIs(chip, pin);
    EXPECT_EQ(pin->gpoHamImplPresentReactor(), first);
    EXPECT_TRUE(first->hasNotificationActive());

    Kiv::Ptr<Fru::HamImpl> other(new Fru::MemoryHamImpl("other", 16));
    other->hardwarePresentIs(true);
    // The driver is again pin, so the stored reactor is kept and only its input changes, which
    // copies the presence of other to pin.
    EXPECT_EQ(pin->gpoHamImplPresentReactorIs(other, pin), first);
    EXPECT_TRUE(pin->hardwarePresent());
    EXPECT_TRUE(observes(*other, *first));

    // A different driver cannot be served by retargeting the input, so a new reactor takes the
    // place of the first.
    Kiv::Ptr<Reactor> second = pin->gpoHamImplPresentReactorIs(chip, driver);
    EXPECT_NE(second, first);
    EXPECT_EQ(pin->gpoHamImplPresentReactor(), second);
    EXPECT_EQ(second->gpoImpl(), driver);
}

TEST_F(DriverReactorTest, MakingStoresNothingAndDeletingTurnsNotificationOff) {
    // The new reactor is already active, but pin does not store it; the caller holds it.
    Kiv::Ptr<Reactor> made = pin->newGpoHamImplPresentReactor(chip, driver);
    EXPECT_TRUE(made->hasNotificationActive());
    EXPECT_EQ(pin->gpoHamImplPresentReactor(), nullptr);

    Kiv::Ptr<Reactor> stored = pin->gpoHamImplPresentReactorIs(chip, pin);
    // Del hands back the reactor it removed, switched off and out of the chip's list. stored keeps
    // it alive for the checks below, and a second Del finds nothing and returns null.
    EXPECT_EQ(pin->gpoHamImplPresentReactorDel(), stored);
    EXPECT_EQ(pin->gpoHamImplPresentReactor(), nullptr);
    EXPECT_FALSE(stored->hasNotificationActive());
    EXPECT_FALSE(observes(*chip, *stored));
    EXPECT_EQ(pin->gpoHamImplPresentReactorDel(), nullptr);
}

} // namespace
