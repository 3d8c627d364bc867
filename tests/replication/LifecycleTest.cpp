// State adapters of all five entity types: get-or-create and its option
// bits, lookup and removal, activation, the zombie state, destruction, and
// the entity going first.
#include "Cases.h"
#include "Link.h"

#include <Kiv/Exception.h>

#include <gtest/gtest.h>

#include <string>

namespace replicationTest {
namespace {

template <class Case>
class StateAdapterLifecycle : public ::testing::Test {
protected:
    using E = typename Case::E;
    using Sa = typename E::KivNboAttrLogSa;
    Sa* adapterOf(Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& p) { return dynamic_cast<Sa*>(p.ptr()); }

    Link link;
    Kiv::Ptr<E> entity = Case::made();
};

using AllTypes =
    ::testing::Types<LedBlockCase, Sb820ConfigCase, Sb820GpoCase, FanControllerCase, Sb820TempSensorCase>;
TYPED_TEST_SUITE(StateAdapterLifecycle, AllTypes);

TYPED_TEST(StateAdapterLifecycle, OneAdapterPerStreamWhoseMaskedBitsAreReplaced) {
    EXPECT_TRUE(this->entity->kivHasAttrLogInterface());
    EXPECT_EQ(this->entity->kivNboAttrLogSa(this->link.outConst()), nullptr);

    auto first = this->entity->kivNboAttrLogSaIs(immediate(), 1, this->link.out(), nullptr);
    ASSERT_NE(this->adapterOf(first), nullptr);
    EXPECT_TRUE(first->hasNotificationActive());
    EXPECT_EQ(this->entity->kivNboAttrLogSa(this->link.outConst()), first);
    EXPECT_EQ(registeredNotifiees(*this->entity), 1u);   // the adapter notifiee, nothing of the base

    // Same bits: the same adapter, nothing made.
    EXPECT_EQ(this->entity->kivNboAttrLogSaIs(immediate(), 1, this->link.out(), nullptr), first);
    EXPECT_EQ(registeredNotifiees(*this->entity), 1u);

    // Other bits inside the mask replace those; bit 22 lies outside it and stays.
    Kiv_BitSet kept = first->kiv_bitSet();
    kept.set(22, true);
    first->kiv_bitSetIs(kept);
    auto again = this->entity->kivNboAttrLogSaIs(scheduled(), 1, this->link.out(), nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->kiv_bitSet(), bitsOf({20, 22, 26}));

    // Another connection's stream has no adapter of this entity.
    EXPECT_EQ(this->entity->kivNboAttrLogSa(this->link.otherOut()), nullptr);
}

TYPED_TEST(StateAdapterLifecycle, NullStreamIsRefused) {
    try {
        this->entity->kivNboAttrLogSaIs(immediate(), 1, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (Kiv::RangeException const& e) {
        EXPECT_STREQ(e.what(), "null ValidPtr");
    }
}

TYPED_TEST(StateAdapterLifecycle, RemovalLeavesTheDemuxerAndDestructionTheEntity) {
    auto sa = this->entity->kivNboAttrLogSaIs(immediate(), 1, this->link.out(), nullptr);
    sa->kivOnInit();
    ASSERT_TRUE(sa->entityIdInitialized());
    EXPECT_EQ(this->link.demuxA->reactor(sa->entityId()), sa);

    EXPECT_EQ(this->entity->kivNboAttrLogSaDel(this->link.outConst()), sa);
    EXPECT_EQ(this->link.demuxA->reactor(sa->entityId()), nullptr);
    // Removed, not destroyed: still the entity's adapter while held.
    EXPECT_EQ(registeredNotifiees(*this->entity), 1u);
    sa = nullptr;
    EXPECT_EQ(registeredNotifiees(*this->entity), 0u);
    EXPECT_EQ(this->entity->kivNboAttrLogSa(this->link.outConst()), nullptr);
    EXPECT_EQ(this->entity->kivNboAttrLogSaDel(this->link.outConst()), nullptr);
}

TYPED_TEST(StateAdapterLifecycle, DeactivationKeepsTheRegistrationState) {
    auto p = this->entity->kivNboAttrLogSaIs(immediate(), 1, this->link.out(), nullptr);
    auto* sa = this->adapterOf(p);
    auto adapter = sa->kivNboAttrLogSaAdapter();
    EXPECT_EQ(adapter->kivReactorAdapter(), p);

    sa->hasNotificationActiveIs(false);
    EXPECT_FALSE(adapter->hasNotificationActive());
    EXPECT_EQ(registeredNotifiees(*this->entity), 0u);
    sa->hasNotificationActiveIs(true);
    EXPECT_TRUE(adapter->hasNotificationActive());
    EXPECT_EQ(registeredNotifiees(*this->entity), 1u);

    // Not registered when deactivated: activating does not register it.
    adapter->isRegisteredNotifieeIs(false);
    adapter->hasNotificationActiveIs(false);
    EXPECT_FALSE(sa->hasNotificationActive());   // passed on to the state adapter
    adapter->hasNotificationActiveIs(true);
    EXPECT_TRUE(sa->hasNotificationActive());
    EXPECT_EQ(registeredNotifiees(*this->entity), 0u);
}

TYPED_TEST(StateAdapterLifecycle, AnAdapterNotifieeHeldPastItsAdapterStaysWhole) {
    // The notifiee shares its adapter's allocation; held (as a notification
    // pass holds it), it outlives the adapter and goes with its last holder.
    auto p = this->entity->kivNboAttrLogSaIs(immediate(), 1, this->link.out(), nullptr);
    auto adapter = this->adapterOf(p)->kivNboAttrLogSaAdapter();
    EXPECT_EQ(adapter->kivReactorAdapter(), p);
    p = nullptr;
    EXPECT_EQ(adapter->kivReactorAdapter(), nullptr);
    EXPECT_EQ(adapter->kivRawReactor(), adapter.ptr());   // reacts for itself now
    EXPECT_FALSE(adapter->isRegisteredNotifiee());
    EXPECT_EQ(registeredNotifiees(*this->entity), 0u);
    adapter->hasNotificationActiveIs(false);
    adapter = nullptr;
    EXPECT_EQ(this->entity->kivNboAttrLogSa(this->link.outConst()), nullptr);
}

TYPED_TEST(StateAdapterLifecycle, ZombieActsOnceAndIsUndone) {
    auto p = this->entity->kivNboAttrLogSaIs(immediate(), 1, this->link.out(), nullptr);
    auto* sa = this->adapterOf(p);
    auto adapter = sa->kivNboAttrLogSaAdapter();
    sa->kivDoZombieReactors(true);
    EXPECT_TRUE(sa->kivMarkedForDeletion());
    EXPECT_TRUE(adapter->kivMarkedForDeletion());
    EXPECT_EQ(registeredNotifiees(*this->entity), 0u);
    // A second time changes nothing: undoing once brings it all back.
    sa->kivDoZombieReactors(true);
    sa->kivDoZombieReactors(false);
    EXPECT_FALSE(sa->kivMarkedForDeletion());
    EXPECT_FALSE(adapter->kivMarkedForDeletion());
    EXPECT_TRUE(adapter->hasNotificationActive());
    EXPECT_EQ(registeredNotifiees(*this->entity), 1u);
}

TYPED_TEST(StateAdapterLifecycle, EntityGoingFirstLeavesNothingDangling) {
    // Active: the entity's last release tells the adapter, which leaves the stream.
    auto active = this->entity->kivNboAttrLogSaIs(immediate(), 1, this->link.out(), nullptr);
    active->kivOnInit();
    Kiv::EntityId const id = active->entityId();
    // Deactivated: off the entity's list, so nothing tells it.
    Link other;
    auto quiet = this->entity->kivNboAttrLogSaIs(immediate(), 1, other.out(), nullptr);
    quiet->hasNotificationActiveIs(false);

    this->entity = nullptr;
    EXPECT_EQ(active->kivNotifierEntity(), nullptr);
    EXPECT_EQ(active->nboAttrLogOut(), nullptr);
    EXPECT_EQ(this->link.demuxA->reactor(id), nullptr);
    active = nullptr;
    quiet = nullptr;   // must not touch the entity that has gone
}

TEST(StateAdapterWeakReference, TheAdapterKeepsNeitherEntityNorItself) {
    Link link;
    Kiv::Ptr<LedBlock> block = LedBlockCase::made();
    std::uint32_t const before = block->references();
    auto sa = block->kivNboAttrLogSaIs(bitsOf({6, 26}), 1, link.out(), nullptr);
    EXPECT_TRUE(sa->isWeakReference());
    EXPECT_EQ(block->references(), before);
    auto* own = dynamic_cast<LedBlock::KivNboAttrLogSa*>(sa.ptr());
    EXPECT_EQ(own->kivNboAttrLogSaAdapter()->kivRawReactor(), own);
    EXPECT_EQ(sa->references(), 1u);   // the notifiee points back uncounted
}

TEST(StateAdapterResyncState, BookmarksAreFreedByAttribute) {
    Link link;
    auto config = sb820ConfigFactory("sb820");
    auto sa = config->kivNboAttrLogSaIs(immediate(), 1, link.out(), nullptr);
    auto flow = sa->flowOutIs(link.out(), {}, false, Kiv::NboAttrLog::FlowOut::noStart);

    flow->attrIdIs(Sb820Config::AttrId::tempSensor);
    sa->freeResyncState(flow);   // none to free
    EXPECT_EQ(flow->bookmark(), nullptr);
    EXPECT_EQ(flow->attrId(), Sb820Config::AttrId::tempSensor);

    flow->bookmarkIs(new Sb820TempInput(tempInt));
    sa->freeResyncState(flow);
    EXPECT_EQ(flow->bookmark(), nullptr);

    flow->attrIdIs(Sb820Config::AttrId::gpo);
    flow->bookmarkIs(new Kiv::Name("fan3"));
    sa->freeResyncState(flow);
    EXPECT_EQ(flow->bookmark(), nullptr);

    // Another attribute's bookmark is not this call's to free.
    auto* cell = new Kiv::Name("x");
    flow->attrIdIs(Sb820Config::AttrId::opMode);
    flow->bookmarkIs(cell);
    sa->freeResyncState(flow);
    EXPECT_EQ(flow->bookmark(), cell);
    delete cell;
    flow->bookmarkIs(nullptr);
}

TEST(StateAdapterResyncState, AFlowOutLeftWithABookmarkIsFreedWithTheAdapter) {
    Link link;
    auto config = sb820ConfigFactory("sb820");
    auto sa = config->kivNboAttrLogSaIs(immediate(), 1, link.out(), nullptr);
    sa->kivOnInit();
    ASSERT_NE(sa->flowOut(), nullptr);
    sa->flowOut()->attrIdIs(Sb820Config::AttrId::ledBlock);
    sa->flowOut()->bookmarkIs(new Kiv::Name("power"));
    config->kivNboAttrLogSaDel(link.outConst());
    sa = nullptr;   // the leak checker sees the cell freed
}

} // namespace
} // namespace replicationTest

namespace replicationTest {
namespace {

TEST(StateAdapterReplacement, AnAdapterOfAnotherClassIsReplaced) {
    Link link;
    auto gpo = Sb820GpoCase::made();
    auto foreign = Fru::Gpo::KivNboAttrLogSa::KivNboAttrLogSaIs(immediate(), gpo, 1, link.out(), nullptr);
    foreign->kivOnInit();
    Kiv::EntityId const id = foreign->entityId();
    ASSERT_EQ(gpo->kivNboAttrLogSa(link.outConst()), foreign);

    auto sa = gpo->kivNboAttrLogSaIs(immediate(), 1, link.out(), nullptr);
    EXPECT_NE(sa, foreign);
    EXPECT_NE(dynamic_cast<Sb820Gpo::KivNboAttrLogSa*>(sa.ptr()), nullptr);
    EXPECT_EQ(link.demuxA->reactor(id), nullptr);   // the foreign one left the demuxer
    EXPECT_EQ(gpo->kivNboAttrLogSa(link.outConst()), sa);
}

TEST(StateAdapterMsgChannel, AnotherAdapterOnTheSameChannel) {
    Link one, two;
    for (Link* l : {&one, &two}) Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(l->a->in())->pairedInputIs(true);
    auto config = sb820ConfigFactory("sb820");
    Kiv::Ptr<Kiv::Entity> ownerA(new Kiv::Entity("a")), ownerB(new Kiv::Entity("b"));
    auto first = config->kivNboAttrLogSaIs(immediate(), 1, one.out(), ownerA.ptr());
    auto second = config->kivNboAttrLogSaIs(immediate(), 1, two.out(), ownerA.ptr());
    // Without an id an adapter serves no channel.
    EXPECT_EQ(config->kivNboAttrLogSaForMsgChannel(first), nullptr);
    first->kivOnInit();
    second->kivOnInit();
    EXPECT_EQ(config->kivNboAttrLogSaForMsgChannel(first), second);
    EXPECT_EQ(config->kivNboAttrLogSaForMsgChannel(second), first);

    Link three;
    Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(three.a->in())->pairedInputIs(true);
    auto other = config->kivNboAttrLogSaIs(immediate(), 1, three.out(), ownerB.ptr());
    other->kivOnInit();
    // Its channel is served by nobody else; one with no owner takes a unified id only.
    EXPECT_EQ(config->kivNboAttrLogSaForMsgChannel(other), nullptr);
    EXPECT_EQ(config->kivNboAttrLogSaForMsgChannel(nullptr), nullptr);
    second->doEntityIdIs(second->entityId(), two.demuxA, true);
    EXPECT_EQ(config->kivNboAttrLogSaForMsgChannel(nullptr), second);
}

} // namespace
} // namespace replicationTest
