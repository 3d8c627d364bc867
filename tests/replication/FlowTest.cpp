// The outgoing flow of the state adapters over an in-process pair: scalar
// records byte for byte, the option bits that silence a handler, the
// immediate and scheduled modes on a full stream, resumption in attribute
// order, creation records, and the fan controller's window waiting for its id.
#include "Cases.h"
#include "Link.h"

#include <Kiv/Exception.h>

#include <Fru/PciHam.h>
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace replicationTest {
namespace {

using Token = Kiv::Connection::Out::TransactToken;

// The tests change an entity or call its adapter's handlers, then compare the link's queue with
// expected bytes or attribute ids. A change is either written at once or left as a dirty bit in
// the flow-out; handleAttrFlowOut sends what is dirty and returns 0 when done, or the id to resume
// at. initialised prepares the adapter for this and returns a plain pointer, null if the adapter
// is of another type. The reference is held by the caller's keep, which must live as long as that
// pointer is used. Draining the link between steps leaves only new records to compare.
template <class Sa, class E>
Sa* initialised(Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>& keep, E& entity, Link const& link, Kiv_BitSet bits) {
    keep = entity.kivNboAttrLogSaIs(bits, 1, link.out(), nullptr);
    keep->kivOnInit();   // an id in the stream and a clean flow-out
    return dynamic_cast<Sa*>(keep.ptr());
}

// A bool travels as one payload byte, 1 or 0. Its header has false and 1 where the records of
// enums and references in these tests have true and 0.
Bytes boolRecord(Kiv::EntityId id, std::int32_t aid, bool v) {
    return record(id, aid, false, 1, 0, false, Payload().u8(v ? 1 : 0));
}

// Members are destroyed in reverse order, so the reference in keep goes before the block and the
// link the adapter works on. sa owns nothing.
struct LedBlockFlow : ::testing::Test {
    Link link;
    Kiv::Ptr<LedBlock> block = LedBlockCase::made();
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    LedBlock::KivNboAttrLogSa* sa = nullptr;
    void SetUp() override { sa = initialised<LedBlock::KivNboAttrLogSa>(keep, *block, link, immediate()); }
    void TearDown() override {
        // Clears the flag a test may have left set, before the block's Ptr lets go. The qualified
        // call names the base's setter directly and bypasses an override in LedBlock.
        if (block->isNondestructing()) block->PtrInterface::isNondestructingIs(false);
    }
};

TEST_F(LedBlockFlow, ImmediateChangeWithRoomIsWrittenAtOnce) {
    block->isNondestructingIs(true);
    EXPECT_EQ(link.queued(), boolRecord(sa->entityId(), 6, true));
    ASSERT_NE(sa->flowOut(), nullptr);
    // The flow-out from the initialisation is still there, but its bit stays clear: the record has
    // gone and nothing is left to send.
    EXPECT_FALSE(sa->flowOut()->kivDirtyBitSet0().kivIsIsNondestructingDirty());
}

TEST_F(LedBlockFlow, NothingIsEchoedWhileTheAttributeIsBeingApplied) {
    // Sets up the incoming flow as if the peer's record for this entity and attribute 6 were being
    // applied. Writing the change out now would send the peer its own value back.
    auto in = link.demuxA->flowInIs(sa->entityId());
    in->aidIs(6);
    in->handlingTransactionIs(true);
    block->isNondestructingIs(true);
    EXPECT_TRUE(link.queued().empty());
}

TEST_F(LedBlockFlow, OptionBitsThatSilenceTheHandler) {
    // Numbers in brackets are positions in the option set: {5, 26} sets bits 5 and 26. Bit 26 is
    // the one that enables the handler, so it is set in all rows but the one that tests its
    // absence; the other bits then account for the silence.
    struct Case {
        char const* what;
        Kiv_BitSet bits;
        bool activeAfter;
    } const cases[] = {
        {"not confirmed (5)", bitsOf({5, 26}), false},
        {"silent (8)", bitsOf({8, 26}), false},
        {"not enabled (26 clear)", bitsOf({}), false},
        {"applying (4)", bitsOf({4, 26}), false},
        {"halted (13) keeps 4", bitsOf({4, 13, 26}), true},
    };
    for (Case const& c : cases) {
        sa->kiv_bitSetIs(c.bits);
        // Called directly, without changing the block, so that the option bits alone decide the
        // outcome.
        sa->onIsNondestructing();
        EXPECT_TRUE(link.queued().empty()) << c.what;
        // A call turned away because of bit 4 also clears that bit: {4, 26} ends with it clear.
        // Bit 13 prevents this, so {4, 13, 26} ends with 4 still set.
        EXPECT_EQ(sa->kiv_bitSet().test(4), c.activeAfter) << c.what;
    }
}

TEST_F(LedBlockFlow, ImmediateChangeOnAFullStreamIsSentWhenItDrains) {
    link.filled(1);
    block->isNondestructingIs(true);
    ASSERT_NE(sa->flowOut(), nullptr);
    // The change is not lost for want of room: it stays marked until the flow can send it.
    EXPECT_TRUE(sa->flowOut()->kivDirtyBitSet0().kivIsIsNondestructingDirty());
    link.drained();   // the room reactor resumes the flow
    EXPECT_EQ(link.queued(), boolRecord(sa->entityId(), 6, true));
    EXPECT_EQ(sa->flowOut(), nullptr);   // complete, dropped
}

TEST_F(LedBlockFlow, ScheduledChangeWithoutRoomWaitsForTheFlow) {
    sa->kiv_bitSetIs(scheduled());
    link.filled(1);
    // The size is compared with the one before the change, not with zero, because filling the
    // stream may leave bytes of its own in the queue.
    std::size_t const before = link.queued().size();
    block->isNondestructingIs(true);
    EXPECT_EQ(link.queued().size(), before);
    ASSERT_NE(sa->flowOut(), nullptr);
    // The flow-out remembers where to resume, here at the attribute that found no room.
    EXPECT_EQ(sa->flowOut()->attrId(), 6u);
    EXPECT_TRUE(sa->flowOut()->kivDirtyBitSet0().kivIsIsNondestructingDirty());

    link.drained();
    // Unlike the immediate mode, draining is not enough here: the pass has to be run, as a
    // scheduler would. The result 0 means nothing is left, and the flow-out is still there
    // afterwards, only clean.
    EXPECT_EQ(sa->handleAttrFlowOut(6), 0u);
    EXPECT_EQ(link.queued(), boolRecord(sa->entityId(), 6, true));
    EXPECT_FALSE(sa->flowOut()->kivDirtyBitSet0().kivIsIsNondestructingDirty());
    EXPECT_FALSE(sa->kiv_bitSet().test(22));   // put back after the pass
}

TEST_F(LedBlockFlow, ScheduledModeDefersEvenWithRoomWhenAsked) {
    sa->kiv_bitSetIs(bitsOf({20, 26, 27}));
    // The stream has room, so the empty queue comes from the option bits alone.
    block->isNondestructingIs(true);
    EXPECT_TRUE(link.queued().empty());
    EXPECT_TRUE(sa->flowOut()->hasDirtyAttributes());
}

TEST_F(LedBlockFlow, CreationRecordCarriesTheConstructorArguments) {
    // Without a configuration the reference is 0; then the flow resends the block.
    sa->doSerializeOrphan();
    // Section 1 holds the type's name, section 3 the constructor arguments in their order, and
    // section 4 the id the new entity has in the stream.
    Payload p;
    p.section(1).str("Hardware::Sb820::LedBlock");
    p.section(3).str("power").u32(0x40).u32(0x41).u64(0);
    p.section(4).u64(sa->entityId());
    // A creation record is addressed to entity 1, attribute 136, not to the new entity, whose id
    // travels in the payload.
    Bytes expected = record(1, 136, true, 0, 0, false, p);
    Bytes const flag = boolRecord(sa->entityId(), 6, false);
    // The flow that follows appends the block's current state, a single record for attribute 6
    // with the value false.
    expected.insert(expected.end(), flag.begin(), flag.end());
    EXPECT_EQ(link.queued(), expected);
}

TEST(LedBlockCreation, AConfigurationIsNamedByItsIdInTheStream) {
    Link link;
    Kiv::Ptr<Hardware::Led::LedConfig> led(new Hardware::Led::LedConfig("amber"));
    auto block = ledBlockFactory("power", 1, 2, led);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    auto* sa = initialised<LedBlock::KivNboAttrLogSa>(keep, *block, link, immediate());
    sa->doSerializeOrphan();
    Kiv::EntityId const ledId = link.out()->entityIdOf(*led);
    // Checked before the id goes into the expected payload: an invalid one could stand in both the
    // record and the expectation, and the comparison would still pass.
    ASSERT_TRUE(Kiv::NboAttrLog::isValid(ledId));
    Payload p;
    p.section(1).str("Hardware::Sb820::LedBlock");
    p.section(3).str("power").u32(1).u32(2).u64(ledId);
    p.section(4).u64(sa->entityId());
    Bytes const expected = record(1, 136, true, 0, 0, false, p);
    Bytes const q = link.queued();
    // The prefix below is cut with iterator arithmetic, which is undefined past the end, so a
    // short queue has to stop the test here.
    ASSERT_GE(q.size(), expected.size());
    EXPECT_EQ(Bytes(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

// ---- Sb820Config

// Writes a marker record for every attribute whose records are the
// collections' (ham, the three collections, fanController), so that the
// flow's order and stops show in the stream whatever those records hold.
class MarkedConfigSa : public Sb820Config::KivNboAttrLogSa {
public:
    using Sb820Config::KivNboAttrLogSa::KivNboAttrLogSa;
    void onHam() override { mark(258); }
    void onFanController() override { mark(262); }
    bool kivHandleGpoSerializeColl() override { return mark(259); }
    bool kivHandleLedBlockSerializeColl() override { return mark(260); }
    bool kivHandleTempSensorSerializeColl() override { return mark(261); }
    bool complete = true;

private:
    // Writes a record with an empty payload, 28 bytes in all. The result tells the flow whether
    // the collection is complete. onHam and onFanController drop it, so setting complete to false
    // holds up only the three collections.
    bool mark(std::int32_t aid) {
        // The header has to be set before the opening token, which starts the record it belongs
        // to.
        nboAttrLogOut()->nextHeaderIs({entityId(), aid, true, 0, 0, false});
        *nboAttrLogOut() << Token::open << Token::close;
        return complete;
    }
};

struct ConfigFlow : ::testing::Test {
    Link link;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    Sb820Config::KivNboAttrLogSa* sa = nullptr;
    void SetUp() override { sa = initialised<Sb820Config::KivNboAttrLogSa>(keep, *config, link, immediate()); }

    // A marked adapter on its own stream, with a flow-out where everything is dirty.
    Kiv::Ptr<MarkedConfigSa> marked(Link& on) {
        Kiv::Ptr<MarkedConfigSa> m(new MarkedConfigSa(bitsOf({20, 26}), config, 1, on.out(), nullptr));
        // Initialisation comes first because it leaves a clean flow-out; the next line replaces
        // that with the dirty one. In the other order there would be nothing to send.
        m->kivOnInit();
        m->flowOutSet(m->flowOutIs(on.out(), {}, false, 0));
        return m;
    }
};

TEST_F(ConfigFlow, ScalarRecordsByKind) {
    config->opModeIs(diagsMode);
    config->configReadyIs(true);
    // An enum goes as four bytes, the bool after it as one. The records stand in the order in
    // which the changes were made.
    Bytes expected = record(sa->entityId(), 263, true, 0, 0, false, Payload().u32(diagsMode));
    Bytes const ready = boolRecord(sa->entityId(), 264, true);
    expected.insert(expected.end(), ready.begin(), ready.end());
    EXPECT_EQ(link.queued(), expected);
}

TEST_F(ConfigFlow, DispatchByAttributeId) {
    // A notification sends the current value even if nothing has changed, so normalMode is
    // written. The two ids below, which match no attribute, write nothing and raise no error.
    sa->doNotification(263, nullptr);
    sa->doNotification(static_cast<Kiv::AttributeId>(-263), nullptr);   // not a keyed attribute
    sa->doNotification(999, nullptr);
    EXPECT_EQ(link.queued(), record(sa->entityId(), 263, true, 0, 0, false, Payload().u32(normalMode)));
}

TEST_F(ConfigFlow, ReadOnlyStreamThatCannotBeMadeWritableRefuses) {
    link.out()->isWritableIs(false);
    sa->kiv_bitSetIs(bitsOf({2, 4, 26}));
    sa->kiv_bitSetIs(bitsOf({2, 26}));
    // The refusal is an exception, not a silent drop, so the caller learns that the value was not
    // sent.
    EXPECT_THROW(sa->onOpMode(), Kiv::Exception);
    EXPECT_TRUE(link.queued().empty());
    link.out()->isWritableIs(true);
    sa->onOpMode();   // writable now: bit 2 is dropped and the record goes
    EXPECT_FALSE(sa->kiv_bitSet().test(2));
    // A single record: the refused call left nothing behind in the queue.
    EXPECT_EQ(link.queuedAttrIds(), std::vector<std::int32_t>({263}));
}

TEST_F(ConfigFlow, ResumptionWalksTheAttributesInIdOrder) {
    Link other;
    auto m = marked(other);
    // Starting at 0 covers all attributes. 6, 263 and 264 are written by the real handlers, the
    // others by the markers.
    EXPECT_EQ(m->handleAttrFlowOut(0), 0u);
    EXPECT_EQ(other.queuedAttrIds(), std::vector<std::int32_t>({6, 258, 259, 260, 261, 262, 263, 264}));
    EXPECT_FALSE(m->flowOut()->hasDirtyAttributes());
}

TEST_F(ConfigFlow, AStreamThatFillsStopsTheFlowAtTheNextAttribute) {
    Link other;
    auto m = marked(other);
    // Room for the records of 6 (29 bytes) and 258 (28): full after 258.
    other.out()->capacityIs(57);
    // The result is the next attribute to send, not the last one sent: 258 is out, so the flow
    // stops at 259.
    EXPECT_EQ(m->handleAttrFlowOut(0), 259u);
    EXPECT_EQ(other.queuedAttrIds(), std::vector<std::int32_t>({6, 258}));
    other.drained();
    other.out()->capacityIs(1 << 16);
    // The returned id is passed back as the starting point, and the rest goes in one pass.
    EXPECT_EQ(m->handleAttrFlowOut(259), 0u);
}

TEST_F(ConfigFlow, ACollectionLeftIncompleteIsResumedAtItself) {
    Link other;
    auto m = marked(other);
    m->complete = false;
    // 29 bytes for attribute 6, 28 for 258 and 28 for 259 make 85, so 259's marker still fits.
    other.out()->capacityIs(57 + 28);   // full after the first collection's marker
    // 259 again and not 260, although its marker is written: the handler reported the collection
    // as incomplete, so the flow must come back to it.
    EXPECT_EQ(m->handleAttrFlowOut(0), 259u);
    other.drained();
    m->complete = true;
    other.out()->capacityIs(1 << 16);
    EXPECT_EQ(m->handleAttrFlowOut(259), 0u);
    // 259 therefore appears a second time, while 258, which was finished, does not.
    EXPECT_EQ(other.queuedAttrIds(), std::vector<std::int32_t>({259, 260, 261, 262, 263, 264}));
}

TEST_F(ConfigFlow, CreationRecordCarriesTheName) {
    // A link of its own, so the queue holds nothing from the fixture's adapter, which observes the
    // same configuration.
    Link other;
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> k;
    auto* fresh = initialised<Sb820Config::KivNboAttrLogSa>(k, *config, other, immediate());
    fresh->doSerializeOrphan();
    Payload p;
    p.section(1).str("Hardware::Sb820::Sb820Config");
    // The name is the only constructor argument, so section 3 holds nothing else.
    p.section(3).str("sb820");
    p.section(4).u64(fresh->entityId());
    Bytes const expected = record(1, 136, true, 0, 0, false, p);
    Bytes const q = other.queued();
    ASSERT_GE(q.size(), expected.size());
    EXPECT_EQ(Bytes(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

// ---- types on a sibling library's base

TEST(SiblingBaseFlow, ABaseAttributeIsHandledOnce) {
    Link link;
    auto gpo = Sb820GpoCase::made();
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keepGpo;
    auto* gpoSa = initialised<Sb820Gpo::KivNboAttrLogSa>(keepGpo, *gpo, link, immediate());
    // The base adapter brings a notifiee of its own. Were it registered as well, one change of
    // activeType would be handled twice and 259 would be queued twice.
    EXPECT_FALSE(gpoSa->Sb820Gpo::KivNboAttrLogSa::Base::kivAdapterNotifiee()->isRegisteredNotifiee());
    gpo->activeTypeIs(Fru::activeInverted);
    EXPECT_EQ(link.queuedAttrIds(), std::vector<std::int32_t>({259}));

    Link link2;
    auto sensor = Sb820TempSensorCase::made();
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keepSensor;
    // The returned pointer is not needed; keepSensor holds the adapter while the sensor is
    // changed.
    initialised<Sb820TempSensor::KivNboAttrLogSa>(keepSensor, *sensor, link2, immediate());
    sensor->truThermEnableIs(true);
    sensor->alertDisabledIs(true);
    EXPECT_EQ(link2.queuedAttrIds(), std::vector<std::int32_t>({263, 264}));
}

TEST(SiblingBaseFlow, SensorCreationRecordHasNoName) {
    Link link;
    auto sensor = Sb820TempSensorCase::made();
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    auto* sa = initialised<Sb820TempSensor::KivNboAttrLogSa>(keep, *sensor, link, immediate());
    sa->doSerializeOrphan();
    Payload p;
    // Section 1 names the type first and then its base. Section 3 starts directly with the two
    // sensor ids, one byte each, where the other entities have their name.
    p.section(1).str("Hardware::Sb820::Sb820TempSensor").str("Hardware::TempSensor::RemoteDiodeConfig");
    p.section(3).u8(3).u8(17).u64(0).u64(0).u32(tempInt);
    p.section(4).u64(sa->entityId());
    Bytes const expected = record(1, 136, true, 0, 0, false, p);
    Bytes const q = link.queued();
    ASSERT_GE(q.size(), expected.size());
    EXPECT_EQ(Bytes(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST(SiblingBaseFlow, GpoCreationRecordNamesItsWindow) {
    Link link;
    Kiv::Ptr<Fru::PciHam> ham(new Fru::PciHam("sb820", 0, 4096, "", "sb820", "", {}, {}, false));
    Kiv::Ptr<Sb820Gpo> gpo(new Sb820Gpo("fan0", output, ham, 5, activeLo));
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    auto* sa = initialised<Sb820Gpo::KivNboAttrLogSa>(keep, *gpo, link, immediate());
    sa->doSerializeOrphan();
    Payload p;
    p.section(1).str("Hardware::Sb820::Sb820Gpo").str("Fru::Gpo");
    // The window goes as its id in this stream, in the window's place among the constructor
    // arguments; the enums go as four bytes each.
    p.section(3).str("fan0").u32(output).u64(link.out()->entityIdOf(*ham)).u32(5).u32(activeLo);
    p.section(4).u64(sa->entityId());
    Bytes const expected = record(1, 136, true, 0, 0, false, p);
    Bytes const q = link.queued();
    ASSERT_GE(q.size(), expected.size());
    EXPECT_EQ(Bytes(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST(FanControllerFlow, AWindowWithoutAnIdWaitsForIt) {
    Link link;
    auto fan = FanControllerCase::made();
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    auto* sa = initialised<FanController::KivNboAttrLogSa>(keep, *fan, link, immediate());
    Kiv::Ptr<Fru::PciHam> ham(new Fru::PciHam("sb820", 0, 4096, "", "sb820", "", {}, {}, false));

    fan->hamIs(ham);   // no id in this stream yet: deferred, nothing escapes
    EXPECT_TRUE(link.queued().empty());
    ASSERT_NE(sa->flowOut(), nullptr);
    EXPECT_TRUE(sa->flowOut()->kivDirtyBitSet1().kivIsHamDirty());
    // The flow is parked at the attribute that waits.
    EXPECT_EQ(sa->flowOut()->attrId(), 386u);
    // The pass returns the attribute it was given: without an id there is nothing to write, so it
    // stays dirty and has to be tried again.
    EXPECT_EQ(sa->handleAttrFlowOut(386), 386u);
    EXPECT_TRUE(link.queued().empty());

    // Gives the window an id in this stream. That is all the flow was waiting for, so the same
    // call now completes with 0.
    Kiv::EntityId const hamId = link.out()->entityIdFor(*ham, true);
    EXPECT_EQ(sa->handleAttrFlowOut(386), 0u);
    EXPECT_EQ(link.queued(), record(sa->entityId(), 386, true, 0, 0, false, Payload().u64(hamId)));
    EXPECT_FALSE(sa->flowOut()->hasDirtyAttributes());

    link.drained();
    // Clearing the window needs no id, so this change has nothing to wait for, unlike the first.
    fan->hamIs(nullptr);   // none: 0, written at once
    EXPECT_EQ(link.queued(), record(sa->entityId(), 386, true, 0, 0, false, Payload().u64(0)));
}

TEST(FanControllerFlow, CreationRecordCarriesBothTypesAndTheName) {
    Link link;
    auto fan = FanControllerCase::made();
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    auto* sa = initialised<FanController::KivNboAttrLogSa>(keep, *fan, link, immediate());
    sa->doSerializeOrphan();
    Payload p;
    // The derived type stands before its base, as in the other creation records with two names.
    p.section(1).str("Hardware::Sb820::FanController").str("Hardware::FanController::ControllerConfig");
    p.section(3).str("fans");
    p.section(4).u64(sa->entityId());
    Bytes const expected = record(1, 136, true, 0, 0, false, p);
    Bytes const q = link.queued();
    ASSERT_GE(q.size(), expected.size());
    EXPECT_EQ(Bytes(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

} // namespace
} // namespace replicationTest

namespace replicationTest {
namespace {

TEST_F(ConfigFlow, WholeConfigurationFollowsTheCreationRecord) {
    Link other;
    // No kivOnInit here: kivInstantiateSerialize has to work on an adapter that has only been
    // constructed.
    Kiv::Ptr<MarkedConfigSa> m(new MarkedConfigSa(immediate(), config, 1, other.out(), nullptr));
    m->kivInstantiateSerialize();
    // The creation record and its flow, then the window, the collections and the controller.
    EXPECT_EQ(other.queuedAttrIds(), std::vector<std::int32_t>({136, 6, 258, 259, 260, 261, 262, 263, 264, 258, 259,
                                                                260, 261, 262}));
}

// With the real handlers the whole tree goes once: the flow after the
// creation record sends every child between its collection's markers, and
// the calls after it send nothing again.
TEST_F(ConfigFlow, WholeConfigurationSendsEachChildOnce) {
    // The tree is complete before the adapter is made, so its records come from the serialisation
    // and not from notifications of these changes. It has one window, two GPOs, and one each of
    // LED block, sensor and fan controller.
    Kiv::Ptr<Fru::PciHam> w = config->hamIs("w", 0, 4096, "/dev/null", "w", "/sys/x", Inventory::PciAddress(0, 0, 1, 0),
                                            Inventory::PciId(1, 2), false);
    config->gpoIs("g1", output, w, 1, activeHi);
    config->gpoIs("g2", input, w, 2, activeLo);
    config->ledBlockIs("l", 1, 2, nullptr);
    config->tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(2), nullptr, nullptr, temp0);
    config->fanControllerIs("fans");
    Link other;
    Kiv::Ptr<Sb820Config::KivNboAttrLogSa> whole(new Sb820Config::KivNboAttrLogSa(immediate(), config, 1, other.out(), nullptr));
    whole->kivInstantiateSerialize();
    // The configuration's own records (a child's records carry the child's id).
    std::vector<std::int32_t> ids;
    Bytes const q = other.queued();
    // Goes from record to record; the condition makes sure that a whole header can be read before
    // its fields are.
    for (std::size_t at = 0; at + Kiv::Connection::recordOverhead <= q.size();) {
        std::uint64_t eid = 0;
        std::uint32_t aid = 0, len = 0;
        // The fields are big-endian: eight bytes of entity id at 0, four of attribute id at 8 and
        // four of payload length at 22. The bytes 0, 0, 1, 2 give (1 << 8) | 2 = 258.
        for (int i = 0; i < 8; ++i) eid = (eid << 8) | q[at + static_cast<std::size_t>(i)];
        for (int i = 0; i < 4; ++i) aid = (aid << 8) | q[at + 8 + static_cast<std::size_t>(i)];
        for (int i = 0; i < 4; ++i) len = (len << 8) | q[at + 22 + static_cast<std::size_t>(i)];
        if (eid == whole->entityId()) ids.push_back(static_cast<std::int32_t>(aid));
        // The length covers the payload only. A bool record has length 1, so the next one starts
        // 28 + 1 = 29 bytes further on.
        at += Kiv::Connection::recordOverhead + len;
    }
    auto count = [&](std::int32_t id) { return std::count(ids.begin(), ids.end(), id); };
    EXPECT_EQ(count(258), 1);   // the window's child record
    EXPECT_EQ(count(259), 2);   // one per GPO
    EXPECT_EQ(count(260), 1);
    EXPECT_EQ(count(261), 1);
    EXPECT_EQ(count(262), 1);
    EXPECT_EQ(count(263), 1);
    EXPECT_EQ(count(264), 1);
    EXPECT_EQ(count(137), 6);   // begin and commit of the three collections
}

// Records the collection transactions a (re)synchronisation runs.
class TransactionsSa : public Sb820Config::KivNboAttrLogSa {
public:
    using Sb820Config::KivNboAttrLogSa::KivNboAttrLogSa;
    // Logs the call as id and type, so 258 with type 2 becomes "258:2", and then passes it on, so
    // that the real transaction still runs.
    void handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) override {
        log.push_back(std::to_string(id) + ":" + std::to_string(static_cast<unsigned>(type)));
        Sb820Config::KivNboAttrLogSa::handleAttrTransaction(id, type, n);
    }
    std::vector<std::string> log;
};

TEST_F(ConfigFlow, SyncModeChangeWhileApplyingRunsTheCollectionTransactions) {
    Link other;
    Kiv::Ptr<TransactionsSa> t(new TransactionsSa(immediate(), config, 1, other.out(), nullptr));
    t->syncModeIs(Kiv::StreamAdapter::SyncMode::live);
    EXPECT_TRUE(t->log.empty());   // not applying a record (bit 4 clear)

    t->kiv_bitSetIs(bitsOf({4, 26}));
    t->syncModeIs(Kiv::StreamAdapter::SyncMode::live);
    // Set again so that the second change also starts as one made while a record is applied,
    // whatever the first has left in the bits.
    t->kiv_bitSetIs(bitsOf({4, 26}));
    t->syncModeIs(Kiv::StreamAdapter::SyncMode::resync);
    // The change to live runs type 2 and the change to resync type 0, each for 258 to 262 in id
    // order.
    EXPECT_EQ(t->log, std::vector<std::string>({"258:2", "259:2", "260:2", "261:2", "262:2", "258:0", "259:0",
                                                "260:0", "261:0", "262:0"}));

    t->log.clear();
    other.demuxA->modeIs(2);   // a demuxer in resync leaves them to the peer
    t->syncModeIs(Kiv::StreamAdapter::SyncMode::live);
    EXPECT_TRUE(t->log.empty());
}

} // namespace
} // namespace replicationTest

namespace replicationTest {
namespace {

TEST(RecordRetry, ARecordThatFailsEveryTimeIsLetThrough) {
    // A name too long for any record: rewriting it cannot help, so the
    // guard gives up instead of holding the activity thread.
    Link link;
    // (16 << 20) + 1 is 16777217 characters, one more than 16 MiB, and the name goes into the
    // creation record as a constructor argument.
    auto block = ledBlockFactory(Kiv::Name(std::string((16u << 20) + 1, 'x')), 1, 2, nullptr);
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> keep;
    auto* sa = initialised<LedBlock::KivNboAttrLogSa>(keep, *block, link, immediate());
    // Once the retries are given up, the exception has to reach the caller; swallowed, it would
    // leave the block uncreated at the peer with no sign of it here.
    EXPECT_THROW(sa->doSerializeOrphan(), Kiv::AttrLogRecordException);
    EXPECT_TRUE(link.queued().empty());   // nothing of the abandoned record
}

} // namespace
} // namespace replicationTest
