#include "support/AllocationCounter.h"

#include <Kiv/Entity.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/Notifier.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr Kiv::AttributeId modeAttr = 263;

// A notifier built the way generated entities are: an observer list, an
// announcing setter, and a typed observer class using NotifierBinding.
class Config : public Kiv::Entity {
public:
    class NotifieeConst;
    explicit Config(Kiv::Name name) : Kiv::Entity(std::move(name)) {}
    ~Config() override;
    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }
    void modeIs(int mode);

private:
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
    int mode_ = 0;
};

class Config::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    using Binding = Kiv::NotifierBinding<Config, NotifieeConst>;
    ~NotifieeConst() override { Binding::observerGone(*this); }
    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) override { Binding::notifierIs(*this, n); }
    void isRegisteredNotifieeIs(bool registered) const override { Binding::isRegisteredNotifieeIs(*this, registered); }
    virtual void onMode() {}
    NotifieeConst* kivListNext_ = nullptr;
};

Config::~Config() { NotifieeConst::Binding::notifierGone(notifiees_); }

void Config::modeIs(int mode) {
    if (mode == mode_) return;
    mode_ = mode;
    Kiv::deliverNotification(notifiees_, modeAttr, [](NotifieeConst& n) { n.onMode(); });
}

// An entity of another type, to bind to by mistake.
class Other : public Kiv::Entity {
public:
    using Kiv::Entity::Entity;
};

// Records its tag in a shared log on every call, then runs `action` if set.
struct Observer : Config::NotifieeConst {
    static inline int live = 0;
    char tag;
    std::string* log;
    std::function<void(Observer&)> action;
    std::vector<Kiv::AttributeId> failures;

    Observer(char t, std::string* l) : tag(t), log(l) { ++live; }
    ~Observer() override { --live; }
    void onMode() override {
        *log += tag;
        if (action) action(*this);
    }
    void onNotificationException(Kiv::AttributeId id) override { failures.push_back(id); }
};

// Stands in for an attribute-log state adapter's notifiee: its reactor is a
// state adapter, so it goes to the head of the list.
struct StateAdapter : Kiv::Entity::KivNboAttrLogSa {};
struct AdapterNotifiee : Observer {
    using Observer::Observer;
    Kiv::Ptr<StateAdapter> adapter{new StateAdapter};
    Kiv::PtrInterface::NotifieeConst* kivRawReactor() const override { return adapter.ptr(); }
};

class NotifierTest : public ::testing::Test {
public:
    void SetUp() override {
        Observer::live = 0;
        log.reserve(64);   // so that recording allocates nothing
    }
    void TearDown() override {
        observers.clear();
        config = nullptr;
        EXPECT_EQ(Observer::live, 0) << "an observer leaked";
    }

    // Registers first, then sets the notifier, as the library's adapters do.
    template <class O = Observer>
    O* bind(char tag, Config* to, bool weak = false) {
        Kiv::Ptr<O> o(new O(tag, &log));
        o->isRegisteredNotifieeIs(true);
        o->notifierIs(to);
        if (weak) o->isWeakReferenceIs(true);
        observers.push_back(o);
        return o.ptr();
    }
    // The log of one delivery.
    std::string pass(int mode) {
        log.clear();
        config->modeIs(mode);
        return log;
    }

    Kiv::Ptr<Config> config{new Config("cfg")};
    std::vector<Kiv::Ptr<Observer>> observers;
    std::string log;
};

TEST_F(NotifierTest, BindingOrRegisteringTwiceChangesNothing) {
    Observer* a = bind('A', config.ptr());
    auto& list = config->kivNotifieeList();
    auto const modifications = list.modificationCount();
    a->notifierIs(config);
    a->isRegisteredNotifieeIs(true);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.modificationCount(), modifications);
    EXPECT_EQ(config->references(), 2u);   // the test's and the observer's
    EXPECT_EQ(pass(1), "A");
}

TEST_F(NotifierTest, StateAdaptersComeFirstAndReregisteringMovesToTheEnd) {
    Observer* a = bind('A', config.ptr());
    bind('B', config.ptr());
    bind<AdapterNotifiee>('S', config.ptr());
    EXPECT_EQ(pass(1), "SAB");

    a->isRegisteredNotifieeIs(false);
    a->isRegisteredNotifieeIs(true);
    EXPECT_EQ(pass(2), "SBA");

    bind<AdapterNotifiee>('T', config.ptr());   // the most recently bound adapter first
    EXPECT_EQ(pass(3), "TSBA");
    auto& list = config->kivNotifieeList();
    EXPECT_EQ(list.head()->name(), "cfg");
    EXPECT_EQ(static_cast<Observer*>(list.tail()), a);
    EXPECT_EQ(list.count(), 4u);
}

TEST_F(NotifierTest, ObserverOfAnotherTypeGetsNoNotifier) {
    Kiv::Ptr<Other> other(new Other("other"));
    Observer* a = bind('A', nullptr);
    a->notifierIs(other);
    EXPECT_EQ(a->notifierRaw(), nullptr);
    EXPECT_EQ(a->name(), "");
    EXPECT_EQ(other->references(), 1u);

    a->notifierIs(config);
    EXPECT_EQ(a->name(), "cfg");
    a->notifierIs(other);   // counts as null: leaves the list
    EXPECT_EQ(a->notifierRaw(), nullptr);
    EXPECT_TRUE(config->kivNotifieeList().empty());
    EXPECT_EQ(a->name(), "");
}

TEST_F(NotifierTest, RebindingMovesTheObserverAndItsCount) {
    Kiv::Ptr<Config> second(new Config("second"));
    Observer* a = bind('A', config.ptr());
    a->notifierIs(second);
    EXPECT_TRUE(config->kivNotifieeList().empty());
    EXPECT_EQ(second->kivNotifieeList().count(), 1u);
    EXPECT_EQ(config->references(), 1u);
    EXPECT_EQ(second->references(), 2u);

    a->isRegisteredNotifieeIs(false);   // off the list, still bound
    EXPECT_TRUE(second->kivNotifieeList().empty());
    EXPECT_EQ(a->name(), "second");
    a->notifierIs(config);              // an unregistered observer joins no list
    EXPECT_TRUE(config->kivNotifieeList().empty());
    a->isRegisteredNotifieeIs(true);
    EXPECT_EQ(pass(1), "A");
}

// The observer is the old notifier's last holder: the old notifier must
// outlive the move off its list, and go once the move is done.
TEST_F(NotifierTest, RebindingAwayFromANotifierOnlyTheObserverHolds) {
    Observer* a = bind('A', config.ptr());
    bind('B', config.ptr());
    Kiv::Ptr<Config> second(new Config("second"));
    observers.pop_back();   // B goes: only A holds the first notifier now
    config = nullptr;
    a->notifierIs(second);
    EXPECT_EQ(a->name(), "second");
    EXPECT_EQ(second->kivNotifieeList().count(), 1u);
    EXPECT_EQ(second->references(), 2u);
    second->modeIs(1);
    EXPECT_EQ(log, "A");
}

TEST_F(NotifierTest, WeakObserversHoldNoCount) {
    Observer* a = bind('A', config.ptr(), true);
    EXPECT_TRUE(a->isWeakReference());
    EXPECT_EQ(config->references(), 1u);

    // Changing bit 6 through the option set rebalances like isWeakReferenceIs.
    Kiv::NotifieeBitSet bits = a->kiv_bitSet();
    bits.set(Kiv::PtrInterface::NotifieeConst::weakReferenceBit, false);
    a->kiv_bitSetIs(bits);
    EXPECT_EQ(config->references(), 2u);
    bits.set(Kiv::PtrInterface::NotifieeConst::weakReferenceBit, true);
    bits.set(Kiv::PtrInterface::NotifieeConst::keptRegistrationBit, true);
    a->kiv_bitSetIs(bits);
    EXPECT_EQ(config->references(), 1u);
    EXPECT_TRUE(a->kiv_bitSet().test(Kiv::PtrInterface::NotifieeConst::keptRegistrationBit));

    Kiv::Ptr<Config> second(new Config("second"));
    a->notifierIs(second);
    EXPECT_EQ(config->references(), 1u);
    EXPECT_EQ(second->references(), 1u);
}

TEST_F(NotifierTest, ObserverDestroyedWhileRegisteredLeavesTheList) {
    bind('A', config.ptr());
    bind('B', config.ptr(), true);
    observers.erase(observers.begin());   // A's last holder
    EXPECT_EQ(Observer::live, 1);
    EXPECT_EQ(config->kivNotifieeList().count(), 1u);
    EXPECT_EQ(config->references(), 1u);
    EXPECT_EQ(pass(1), "B");
}

TEST_F(NotifierTest, NotifierDestroyedFirstLeavesObserversWithoutNotifier) {
    Observer* a = bind('A', config.ptr(), true);
    Observer* b = bind('B', config.ptr(), true);
    config = nullptr;
    EXPECT_EQ(a->notifierRaw(), nullptr);
    EXPECT_EQ(b->notifierRaw(), nullptr);
    EXPECT_EQ(a->name(), "");
    EXPECT_TRUE(a->isRegisteredNotifiee());   // still wants to be registered, with no list to be on
}

// Disruptions that observer A does to itself or to B during a pass, with the
// logs of that pass and of the next one.
struct Disruption {
    char const* name;
    std::function<void(NotifierTest&, Observer& a, Observer& b)> action;
    char const* firstPass;
    char const* secondPass;
};

class NotifierDisruption : public NotifierTest, public ::testing::WithParamInterface<Disruption> {};

TEST_P(NotifierDisruption, PassFollowsTheSnapshotRules) {
    Disruption const& d = GetParam();
    Observer* a = bind('A', config.ptr(), true);
    Observer* b = bind('B', config.ptr(), true);
    a->action = [this, &d, b, done = false](Observer& self) mutable {
        if (done) return;
        done = true;
        d.action(*this, self, *b);
    };
    EXPECT_EQ(pass(1), d.firstPass);
    EXPECT_EQ(pass(2), d.secondPass);
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, NotifierDisruption,
    ::testing::Values(
        Disruption{"RemovesItself", [](NotifierTest&, Observer& a, Observer&) { a.isRegisteredNotifieeIs(false); },
                   "AB", "B"},
        // B was on the list when the change happened and is still bound.
        Disruption{"UnregistersNext", [](NotifierTest&, Observer&, Observer& b) { b.isRegisteredNotifieeIs(false); },
                   "AB", "A"},
        Disruption{"UnbindsNext", [](NotifierTest&, Observer&, Observer& b) { b.notifierIs(nullptr); }, "A", "A"},
        // Only the snapshot holds B when the pass reaches it.
        Disruption{"DropsNextsLastHolder",
                   [](NotifierTest& t, Observer&, Observer&) { t.observers.pop_back(); }, "A", "A"},
        Disruption{"AddsAnother",
                   [](NotifierTest& t, Observer&, Observer&) { t.bind('C', t.config.ptr(), true); }, "AB", "ABC"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(NotifierTest, DropsNextsLastHolderDestroysItAfterThePass) {
    Observer* a = bind('A', config.ptr(), true);
    bind('B', config.ptr(), true);
    int liveDuringPass = 0;
    a->action = [this, &liveDuringPass](Observer&) {
        observers.pop_back();
        liveDuringPass = Observer::live;
    };
    EXPECT_EQ(pass(1), "A");
    EXPECT_EQ(liveDuringPass, 2);   // the snapshot kept B alive
    EXPECT_EQ(Observer::live, 1);
    EXPECT_EQ(config->kivNotifieeList().count(), 1u);
}

TEST_F(NotifierTest, ThrowingObserverIsToldAndTheNextOneStillCalled) {
    Observer* a = bind('A', config.ptr());
    Observer* b = bind('B', config.ptr());
    Observer* c = bind('C', config.ptr());
    a->action = [](Observer&) { throw std::runtime_error("A fails"); };
    b->action = [](Observer&) { throw 7; };   // not even a std::exception
    EXPECT_EQ(pass(1), "ABC");
    EXPECT_EQ(a->failures, std::vector<Kiv::AttributeId>{modeAttr});
    EXPECT_EQ(b->failures, std::vector<Kiv::AttributeId>{modeAttr});
    EXPECT_TRUE(c->failures.empty());
}

// The Chromium "ListDestructor" disruption: an observer drops the last
// reference to the notifier mid-pass. Nobody else may be called on a
// notifier that has gone.
TEST_F(NotifierTest, ObserverDestroyingTheNotifierEndsThePass) {
    Observer* a = bind('A', config.ptr(), true);
    Observer* b = bind('B', config.ptr(), true);
    Config* raw = config.ptr();
    a->action = [this](Observer&) { config = nullptr; };
    log.clear();
    raw->modeIs(1);
    EXPECT_EQ(log, "A");
    EXPECT_EQ(a->notifierRaw(), nullptr);
    EXPECT_EQ(b->notifierRaw(), nullptr);
}

TEST_F(NotifierTest, EightObserversAllocateNothing) {
    for (char tag : std::string("ABCDEFGH")) bind(tag, config.ptr());
    {
        TestSupport::AllocationCounter allocations;
        config->modeIs(1);
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_EQ(log, "ABCDEFGH");
    bind('I', config.ptr());
    TestSupport::AllocationCounter allocations;
    config->modeIs(2);
    EXPECT_GT(allocations.count(), 0u) << "the counter must see the snapshot of a longer list";
}

// A pass keeps the list's members between passes (in the list's snapshot
// cache); only the first pass after the list grew past what it kept may
// allocate, and every change shows in the next pass.
TEST_F(NotifierTest, ALongListAllocatesOnlyAfterItGrew) {
    std::string const tags = "ABCDEFGHIJKL";
    for (char tag : tags) bind(tag, config.ptr());
    EXPECT_EQ(pass(1), tags);
    TestSupport::AllocationCounter allocations;
    EXPECT_EQ(pass(2), tags);
    observers[3]->isRegisteredNotifieeIs(false);
    EXPECT_EQ(pass(1), "ABCEFGHIJKL");
    observers[3]->isRegisteredNotifieeIs(true);
    EXPECT_EQ(pass(2), "ABCEFGHIJKLD");
    EXPECT_EQ(allocations.count(), 0u);
}

// Short and long lists alike: a change that keeps the member count must
// not pass for no change.
TEST_F(NotifierTest, AChangeThatKeepsTheCountShowsInTheNextPass) {
    for (std::string const tags : {"ABC", "ABCDEFGHIJKL"}) {
        SCOPED_TRACE(tags);
        observers.clear();
        config = Kiv::Ptr<Config>(new Config("cfg"));
        for (char tag : tags) bind(tag, config.ptr());
        EXPECT_EQ(pass(1), tags);
        observers[1]->isRegisteredNotifieeIs(false);
        bind('Z', config.ptr());
        EXPECT_EQ(pass(2), tags.substr(0, 1) + tags.substr(2) + "Z");
    }
}

// A pass from inside a callback, after the callback changed the list, sees
// the new list, and the outer pass goes on with the members it took; over
// a short list the inner pass allocates nothing.
TEST_F(NotifierTest, ANestedPassAfterAChangeLeavesTheOuterSnapshotAlone) {
    for (std::string const tags : {"ABC", "ABCDEFGHIJKL"}) {
        SCOPED_TRACE(tags);
        observers.clear();
        config = Kiv::Ptr<Config>(new Config("cfg"));
        for (char tag : tags) bind(tag, config.ptr());
        EXPECT_EQ(pass(1), tags);
        std::size_t innerAllocations = 0;
        observers[0]->action = [this, &innerAllocations, done = false](Observer&) mutable {
            if (done) return;
            done = true;
            observers[1]->isRegisteredNotifieeIs(false);   // still bound: the outer pass calls it
            bind('Z', config.ptr());
            log += '(';
            TestSupport::AllocationCounter allocations;
            config->modeIs(3);
            innerAllocations = allocations.count();
            log += ')';
        };
        EXPECT_EQ(pass(2), "A(A" + tags.substr(2) + "Z)" + tags.substr(1));
        if (tags.size() <= 8) {
            EXPECT_EQ(innerAllocations, 0u);
        }
    }
}

// A notifier whose list counts its changes in 8 bits, so that the counter
// comes back to a value it had within a test.
class NarrowConfig : public Kiv::Entity {
public:
    class NotifieeConst;
    using List = Kiv::ListRaw<NotifieeConst, std::uint8_t>;
    using Kiv::Entity::Entity;
    ~NarrowConfig() override;
    List& kivNotifieeList() const { return notifiees_; }
    void announce();

private:
    mutable List notifiees_;
};

class NarrowConfig::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    using Binding = Kiv::NotifierBinding<NarrowConfig, NotifieeConst>;
    NotifieeConst(char t, std::string* l) : tag(t), log(l) {}
    ~NotifieeConst() override { Binding::observerGone(*this); }
    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) override { Binding::notifierIs(*this, n); }
    void isRegisteredNotifieeIs(bool registered) const override { Binding::isRegisteredNotifieeIs(*this, registered); }
    void onAnnounce() { *log += tag; }
    NotifieeConst* kivListNext_ = nullptr;
    char tag;
    std::string* log;
};

NarrowConfig::~NarrowConfig() { NotifieeConst::Binding::notifierGone(notifiees_); }

void NarrowConfig::announce() {
    Kiv::deliverNotification(notifiees_, modeAttr, [](NotifieeConst& n) { n.onAnnounce(); });
}

// After exactly 2^8 changes the counter reads what it read at the last pass,
// with as many members as then; the next pass must still take the list as
// it is, not the members of the last pass, one of which has been destroyed.
TEST(NotifierCounterWrap, AStaleSnapshotIsNotUsedWhenTheCounterComesRound) {
    using Observer = NarrowConfig::NotifieeConst;
    std::string log;
    Kiv::Ptr<NarrowConfig> config(new NarrowConfig("narrow"));
    auto bind = [&](char tag) {
        Kiv::Ptr<Observer> o(new Observer(tag, &log));
        o->isRegisteredNotifieeIs(true);
        o->notifierIs(config);
        return o;
    };
    Kiv::Ptr<Observer> a = bind('A');
    Kiv::Ptr<Observer> b = bind('B');
    config->announce();
    EXPECT_EQ(log, "AB");

    NarrowConfig::List const& list = config->kivNotifieeList();
    std::uint8_t const atLastPass = list.modificationCount();
    b = nullptr;                      // destroyed, it leaves the list: 1 change
    Kiv::Ptr<Observer> c = bind('C');  // 1 change
    for (int changes = 2; changes < 256; changes += 2) {
        c->isRegisteredNotifieeIs(false);
        c->isRegisteredNotifieeIs(true);
    }
    ASSERT_EQ(list.modificationCount(), atLastPass);
    ASSERT_EQ(list.count(), 2u);

    log.clear();
    config->announce();
    EXPECT_EQ(log, "AC");
}

// The activation and zombie rules that every observer follows.
TEST_F(NotifierTest, DeactivationKeepsTheRegistrationInBit19) {
    constexpr unsigned kept = Kiv::PtrInterface::NotifieeConst::keptRegistrationBit;
    Observer* a = bind('A', config.ptr());
    Observer* b = bind('B', config.ptr());
    b->isRegisteredNotifieeIs(false);
    a->hasNotificationActiveIs(true);
    b->hasNotificationActiveIs(true);
    EXPECT_FALSE(a->kiv_bitSet().test(kept));   // activating never registers by itself

    a->hasNotificationActiveIs(false);
    b->hasNotificationActiveIs(false);
    EXPECT_TRUE(a->kiv_bitSet().test(kept));
    EXPECT_FALSE(b->kiv_bitSet().test(kept));
    EXPECT_TRUE(config->kivNotifieeList().empty());

    a->hasNotificationActiveIs(true);
    b->hasNotificationActiveIs(true);
    EXPECT_TRUE(a->isRegisteredNotifiee());
    EXPECT_FALSE(b->isRegisteredNotifiee());
    EXPECT_EQ(pass(1), "A");
}

TEST_F(NotifierTest, ZombieTurnsNotificationOffOnceAndBackOn) {
    Observer* a = bind('A', config.ptr());
    a->hasNotificationActiveIs(true);
    a->kivDoZombieReactors(true);
    EXPECT_TRUE(a->kivMarkedForDeletion());
    EXPECT_FALSE(a->hasNotificationActive());
    a->kivDoZombieReactors(true);   // acts once: the kept registration survives
    EXPECT_EQ(pass(1), "");
    a->kivDoZombieReactors(false);
    EXPECT_FALSE(a->kivMarkedForDeletion());
    EXPECT_EQ(pass(2), "A");
}

struct Deferred : Observer {
    using Observer::Observer;
    std::vector<std::string> calls;
    void onAttribute(Kiv::AttributeId id) override { calls.push_back(std::to_string(id)); }
    void onNotification() override { calls.push_back("all"); }
};

TEST_F(NotifierTest, HandleNotificationTakesAndClearsThePendingId) {
    Deferred* d = bind<Deferred>('D', config.ptr());
    d->pendingAttrIdIs(265);
    d->handleNotification(nullptr);
    EXPECT_EQ(d->pendingAttrId(), 0u);
    d->pendingAttrIdIs(Kiv::PtrInterface::NotifieeConst::allAttributes);
    d->handleNotification(nullptr);
    EXPECT_EQ(d->calls, (std::vector<std::string>{"265", "all"}));
}

} // namespace
