// The configuration's adapter applying records written by hand, as a peer
// would: value attributes and the out-of-range enumeration rule, a record
// asked through another stream, child creation (bind, replacement), the
// resync deletion at commit, and the refusals with their texts.
#include "Receiver.h"

#include <HwSb820>

#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>
#include <Kiv/KivNboAttrLogSa.h>

#include <gtest/gtest.h>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::LogPair;
using Token = Kiv::Connection::Out::TransactToken;

using Sb820Test::configId;

// Inheriting the receiver lets the tests use its configuration, adapter, log pair and record
// writers as their own members. Each test gets a new one, so ids and counters never carry over.
class IncomingRecords : public ::testing::Test, protected Sb820Test::Receiver {
protected:
    std::string lastError() const { return p.demux->lastError().str(); }
};

TEST_F(IncomingRecords, AnEnumerationOutOfRangeIsCountedAndKeptRaw) {
    // Attribute 263 is opMode, and 7 lies outside its enumeration. The value is stored as it came
    // and counted in unknownEnums, not in failedRecords, and the next record is still applied.
    record(263, true, [](auto& out) { out << 7; });
    record(264, false, [](auto& out) { out << true; });
    p.deliver();
    EXPECT_EQ(p.demux->failedRecords(), 0u) << lastError();
    EXPECT_EQ(p.demux->unknownEnums(), 1u);
    EXPECT_EQ(static_cast<unsigned>(config->opMode()), 7u);
    EXPECT_TRUE(config->configReady());
    EXPECT_EQ(p.outB()->recordsQueued(), 0u) << "applied changes are not echoed";
}

TEST_F(IncomingRecords, ARecordAskedThroughAnotherStreamIsAnsweredNotApplied) {
    LogPair other;
    // The adapter now reacts to records read from the second pair, while its own output still
    // belongs to p. That mismatch is what this test is about.
    other.demux->reactorIs(configId, Kiv::Ptr<Kiv::StreamAdapter>(sa.ptr()));
    Kiv::NboAttrLog::Out& out = *other.outA();
    // The header names configId so that the other demultiplexer routes the record to the adapter
    // registered just above.
    out.nextHeaderIs({configId, 263, true, 0, 0, false});
    out << Token::open << 1 << Token::close;
    other.deliver();
    EXPECT_EQ(other.demux->failedRecords(), 0u) << other.demux->lastError();
    EXPECT_EQ(config->opMode(), normalMode);
    // The value 1 from the foreign stream is dropped, and the record queued on p is the only
    // visible effect.
    EXPECT_EQ(p.outB()->recordsQueued(), 1u) << "the current opMode goes out on the adapter's own stream";
}

TEST_F(IncomingRecords, AChildIsCreatedBoundKeptAndReplaced) {
    gpoCreation("g1", 0x31, 5);
    p.deliver();
    ASSERT_EQ(p.demux->failedRecords(), 0u) << lastError();
    Kiv::Ptr<Sb820Gpo> g1 = config->gpo("g1");
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->ham(), window);
    EXPECT_EQ(g1->entityId(p.outB(), false, false, true), 0x31u) << "bound to the id the record carries";
    EXPECT_EQ(p.outB()->recordsQueued(), 0u);

    // Name, window and offset are unchanged and only the id differs, so the member object stays
    // and is bound again, from 0x31 to 0x35.
    gpoCreation("g1", 0x35, 5);   // the same arguments again
    p.deliver();
    EXPECT_EQ(config->gpo("g1"), g1) << "an identical member stays";
    EXPECT_EQ(g1->entityId(p.outB(), false, false, true), 0x35u);

    gpoCreation("g1", 0x39, 6);   // another offset
    p.deliver();
    ASSERT_EQ(p.demux->failedRecords(), 0u) << lastError();
    ASSERT_TRUE(config->gpo("g1"));
    // g1 still holds the old member, so its address cannot be reused and the comparison really
    // tells two objects apart.
    EXPECT_NE(config->gpo("g1"), g1) << "replaced";
    EXPECT_EQ(config->gpo("g1")->offset(), 6u);
    EXPECT_EQ(p.outB()->recordsQueued(), 0u);
}

TEST_F(IncomingRecords, AResyncDeletesTheMembersItDidNotRepeatAtCommit) {
    ledCreation("l1", 0x41);
    ledCreation("l2", 0x45);
    ledCreation("l3", 0x49);
    p.deliver();
    ASSERT_EQ(config->ledBlocks(), 3u) << lastError();
    // Marker 0 opens the resync and marker 2 commits it. Members created again in between are
    // kept; l2 is not repeated, so it goes at the commit and not before.
    marker(260, 0);
    ledCreation("l1", 0x41);
    ledCreation("l3", 0x49);
    p.deliver();
    EXPECT_TRUE(config->ledBlock("l2")) << "nothing is deleted before the commit";
    marker(260, 2);
    p.deliver();
    EXPECT_EQ(p.demux->failedRecords(), 0u) << lastError();
    EXPECT_TRUE(config->ledBlock("l1"));
    EXPECT_FALSE(config->ledBlock("l2"));
    EXPECT_TRUE(config->ledBlock("l3"));
    EXPECT_EQ(p.outB()->recordsQueued(), 0u) << "the deletion is the peer's: not sent back";
}

TEST_F(IncomingRecords, DeletionsByKey) {
    gpoCreation("g1", 0x31, 5);
    // A negated attribute id deletes: -259 removes the gpo whose name follows as the key, while
    // -258 clears the single window and needs no key.
    record(-259, true, [](auto& out) { out << Kiv::String8("g1"); });
    record(-258, false, [](auto&) {});
    p.deliver();
    EXPECT_EQ(p.demux->failedRecords(), 0u) << lastError();
    EXPECT_FALSE(config->gpo("g1"));
    EXPECT_FALSE(config->ham());
    // Delivered separately, after the count was seen to be 0, so the one failure can only come
    // from sensor key 9.
    record(-261, true, [](auto& out) { out << 9; });
    p.deliver();
    EXPECT_EQ(p.demux->failedRecords(), 1u) << "a sensor key out of range is refused";
}

TEST_F(IncomingRecords, RefusalsLeaveAppliedWhatWasApplied) {
    Kiv::Ptr<Hardware::Led::LedConfig> led(new Hardware::Led::LedConfig("led"));
    // The id has to be bound for this test: the reference then resolves, and the refusal comes
    // from the entity's type and not from an unknown id.
    p.entityIs(led.ptr(), 0x25);
    record(264, false, [](auto& out) { out << true; });
    gpoCreation("g1", 0x31, 5, 0x25);   // a LED configuration where the window belongs
    p.deliver();
    EXPECT_EQ(lastError(), "Entity is the wrong type");
    EXPECT_TRUE(config->configReady()) << "the record before it stays applied";
    EXPECT_FALSE(config->gpo("g1"));

    // Applying while a record of the same adapter is being applied.
    Kiv::Kiv_BitSet b = sa->kiv_bitSet();
    // The adapter's bits are read, changed in one place and written back, so its other state is
    // preserved while it appears to be busy.
    b.set(4, true);
    sa->kiv_bitSetIs(b);
    record(264, false, [](auto& out) { out << false; });
    p.deliver();
    EXPECT_NE(lastError().find("entity reactor is already active"), std::string::npos) << lastError();
    // The refused record carried false, so a value that is still true shows it was not applied.
    EXPECT_TRUE(config->configReady());
}

} // namespace
