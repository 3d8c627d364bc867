#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A counted object that counts its live instances and its zero announcements,
// and runs `onZero` when its last reference goes.
struct Counted : Kiv::PtrInterface {
    static inline int live = 0;
    int zeroCalls = 0;
    std::function<void(Counted&)> onZero;

    Counted() { ++live; }
    ~Counted() override { --live; }
    void zeroReferencesIs(bool zero) override {
        ++zeroCalls;
        if (zero && onZero) onZero(*this);
    }
};

class PtrInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::live = 0; }
    void TearDown() override { EXPECT_EQ(Counted::live, 0) << "a counted object leaked"; }
};

TEST_F(PtrInterfaceTest, CountsStepByStepAndDeletesAtZero) {
    auto* raw = new Counted;
    EXPECT_EQ(raw->references(), 0u);
    Kiv::Ptr<Counted> a(raw);
    EXPECT_EQ(raw->references(), 1u);
    {
        Kiv::Ptr<Counted const> b = a;
        EXPECT_EQ(raw->references(), 2u);
        Kiv::Ptr<Counted const> moved = std::move(b);
        EXPECT_EQ(raw->references(), 2u);
    }
    EXPECT_EQ(raw->references(), 1u);
    EXPECT_EQ(raw->zeroCalls, 0);
    EXPECT_EQ(Counted::live, 1);
    a = nullptr;
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(PtrInterfaceTest, FlagsLeaveTheCountAlone) {
    Kiv::Ptr<Counted> a(new Counted);
    a->hasNotificationActiveIs(true);
    a->kivMarkedForDeletionIs(true);
    EXPECT_EQ(a->references(), 1u);
    EXPECT_TRUE(a->hasNotificationActive());
    EXPECT_TRUE(a->kivMarkedForDeletion());
    EXPECT_EQ(a->refWord(), 1u | Kiv::PtrInterface::notificationActiveBit | Kiv::PtrInterface::markedForDeletionBit);
    a->kivMarkedForDeletionIs(false);
    a->hasNotificationActiveIs(false);
    EXPECT_EQ(a->refWord(), 1u);
}

TEST_F(PtrInterfaceTest, ZeroReferencesMayResurrect) {
    Kiv::Ptr<Counted> keeper;
    auto* raw = new Counted;
    raw->onZero = [&keeper, done = false](Counted& c) mutable {
        if (done) return;
        done = true;
        keeper = &c;    // a new holder: the object survives
    };
    Kiv::Ptr<Counted> a(raw);
    a = nullptr;
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(raw->zeroCalls, 1);
    EXPECT_EQ(raw->references(), 1u);
    keeper = nullptr;   // announced again, not resurrected this time
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(PtrInterfaceTest, NondestructingObjectSurvivesItsHolders) {
    auto* raw = new Counted;
    Kiv::Ptr<Counted> a(raw);
    raw->hasNotificationActiveIs(true);   // a flag in the top byte must not hide the state
    raw->isNondestructingIs(true);
    EXPECT_TRUE(raw->isNondestructing());
    a = nullptr;
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(raw->zeroCalls, 0);
    EXPECT_TRUE(raw->isNondestructing());

    a = raw;
    raw->isNondestructingIs(false);
    EXPECT_FALSE(raw->isNondestructing());
    EXPECT_EQ(raw->references(), 1u);
    a = nullptr;
    EXPECT_EQ(Counted::live, 0);
}

// References taken and dropped while the object is being deleted (by its own
// destructor, or by code it calls) must not delete it a second time, and the
// object can no longer be found by id.
struct SelfReferencingInDestructor : Kiv::PtrInterface {
    static inline bool foundWhileDying = true;
    Kiv::ObjectId id = kivObjectId();
    ~SelfReferencingInDestructor() override {
        Kiv::Ptr<Kiv::PtrInterface> self(this);
        foundWhileDying = bool(kivObjectOfId(id));
    }
};

TEST_F(PtrInterfaceTest, ReferencesTakenWhileDyingDoNotDeleteAgain) {
    Kiv::Ptr<SelfReferencingInDestructor> a(new SelfReferencingInDestructor);
    Kiv::ObjectId id = a->id;
    EXPECT_EQ(Kiv::PtrInterface::kivObjectOfId(id), a);
    a = nullptr;   // under the address sanitizer a second deletion would be reported
    EXPECT_FALSE(SelfReferencingInDestructor::foundWhileDying);
    EXPECT_FALSE(Kiv::PtrInterface::kivObjectOfId(id));
}

// A constructor that hands out Ptr(this) keeps the object alive with
// countedThis; without it the first temporary would delete it.
struct HandsOutItself : Kiv::PtrInterface {
    static inline int live = 0;
    explicit HandsOutItself(std::function<void(Kiv::Ptr<HandsOutItself> const&)> const& use) {
        ++live;
        auto self = Kiv::countedThis(this);
        use(self.ptr());
    }
    ~HandsOutItself() override { --live; }
};

TEST_F(PtrInterfaceTest, CountedThisKeepsAHalfBuiltObject) {
    HandsOutItself::live = 0;
    Kiv::Ptr<HandsOutItself> kept;
    auto* dropped = new HandsOutItself([](Kiv::Ptr<HandsOutItself> const&) {});
    EXPECT_EQ(HandsOutItself::live, 1);
    EXPECT_EQ(dropped->references(), 0u);   // back to a new object's count
    Kiv::Ptr<HandsOutItself> adopted(dropped);
    EXPECT_EQ(dropped->references(), 1u);

    auto* stored = new HandsOutItself([&kept](Kiv::Ptr<HandsOutItself> const& self) { kept = self; });
    EXPECT_EQ(stored->references(), 1u);    // the reference stored during construction stays
    adopted = nullptr;
    kept = nullptr;
    EXPECT_EQ(HandsOutItself::live, 0);
}

// An operation that holds countedThis survives its object's last holder
// going meanwhile, and lets the object go on its way out; on an object that
// nobody held when it began, it never deletes.
struct Operating : Counted {
    void operate(std::function<void()> const& meanwhile) {
        auto self = Kiv::countedThis(this);
        meanwhile();
        stillHere = live;   // would read freed memory without the guard
        {
            auto nested = Kiv::countedThis(this);
            EXPECT_EQ(nested.ptr().ptr(), this);
        }
        EXPECT_EQ(live, stillHere);
    }
    int stillHere = 0;
};

TEST_F(PtrInterfaceTest, CountedThisOutlivesTheLastHolderAndThenLetsGo) {
    Kiv::Ptr<Operating> holder(new Operating);
    Operating* raw = holder.ptr();
    raw->operate([&holder] { holder = nullptr; });
    EXPECT_EQ(Counted::live, 0);   // gone once the operation returned, announced once
}

TEST_F(PtrInterfaceTest, CountedThisNeverDeletesAnObjectNobodyHeld) {
    auto* raw = new Operating;
    Kiv::Ptr<Operating> taken;
    raw->operate([] {});
    EXPECT_EQ(raw->references(), 0u);
    EXPECT_EQ(raw->zeroCalls, 0);
    raw->operate([raw, &taken] { taken = raw; });   // a holder made meanwhile stays
    EXPECT_EQ(raw->references(), 1u);
    taken = nullptr;
    EXPECT_EQ(Counted::live, 0);
}

// After the zero announcement the object lets its parts go while whole; a
// reference taken then keeps it, as one taken by the announcement does.
struct Emptying : Counted {
    std::vector<std::string>* order = nullptr;
    std::function<void(Emptying&)> onLast;
    void zeroReferencesIs(bool zero) override {
        order->push_back("zeroReferences");
        Counted::zeroReferencesIs(zero);
    }
    void lastReferenceGone() override {
        order->push_back("lastReferenceGone");
        if (onLast) onLast(*this);
    }
};

TEST_F(PtrInterfaceTest, LastReferenceGoneFollowsTheAnnouncementAndMayKeepTheObject) {
    std::vector<std::string> order;
    Kiv::Ptr<Emptying> keeper;
    auto* raw = new Emptying;
    raw->order = &order;
    raw->onLast = [&keeper](Emptying& e) {
        keeper = &e;
        e.onLast = nullptr;
    };
    { Kiv::Ptr<Emptying> first(raw); }
    EXPECT_EQ(order, (std::vector<std::string>{"zeroReferences", "lastReferenceGone"}));
    ASSERT_EQ(Counted::live, 1);
    EXPECT_EQ(keeper->references(), 1u);
    keeper = nullptr;
    EXPECT_EQ(order.size(), 4u);
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(PtrInterfaceTest, ObjectIdsFindLiveHeldObjectsOnly) {
    Kiv::Ptr<Counted> a(new Counted);
    Kiv::ObjectId id = a->kivObjectId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(a->kivObjectId(), id);
    EXPECT_EQ(Kiv::PtrInterface::kivObjectOfId(id), a);
    EXPECT_EQ(a->references(), 1u);   // the lookup's reference is gone again

    Counted unheld;                   // count 0: a lookup must not adopt (and later delete) it
    EXPECT_FALSE(Kiv::PtrInterface::kivObjectOfId(unheld.kivObjectId()));

    a = nullptr;
    EXPECT_FALSE(Kiv::PtrInterface::kivObjectOfId(id));
    EXPECT_FALSE(Kiv::PtrInterface::kivObjectOfId(0));
}

TEST_F(PtrInterfaceTest, ThreadSafeSwitchMakesCountsExactAcrossThreads) {
    Kiv::VFPtrInterface::enableThreadSafePointers = true;
    auto* raw = new Counted;
    Kiv::Ptr<Counted> shared(raw);
    constexpr int threads = 8;
    constexpr int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&shared] {
            std::vector<Kiv::Ptr<Counted>> held;
            held.reserve(16);
            for (int i = 0; i < rounds; ++i) {
                held.push_back(shared);
                if (held.size() == 16) held.clear();
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(raw->references(), 1u);
    EXPECT_EQ(raw->zeroCalls, 0);
    shared = nullptr;
    EXPECT_EQ(Counted::live, 0);
    Kiv::VFPtrInterface::enableThreadSafePointers = false;
}

} // namespace
