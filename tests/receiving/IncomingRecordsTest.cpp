// The configuration's adapter applying records written by hand, as a peer
// would: value attributes and the out-of-range enumeration rule, a record
// asked through another stream, child creation (bind, replacement), the
// resync deletion at commit, and the refusals with their texts.
#include "LogPair.h"

#include <HwSb820>

#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>
#include <Kiv/KivNboAttrLogSa.h>

#include <gtest/gtest.h>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::LogPair;
using Token = Kiv::Connection::Out::TransactToken;

constexpr Kiv::EntityId configId = 0x11;

class IncomingRecords : public ::testing::Test {
protected:
    IncomingRecords() {
        Kiv::Kiv_BitSet bits;
        bits.set(26, true);
        window = config->hamIs("sb820", 0, 4096, "/no/such/resource0", "sb820", "/no/such/dir",
                               Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
        sa = config->kivNboAttrLogSaIs(bits, 1, p.outB(), nullptr);
        sa->doEntityIdIs(configId, p.demux, true);
        p.entityIs(window.ptr(), 0x21);
    }

    void record(std::int32_t attr, bool firstFlag, auto payload, std::uint32_t second = 0) {
        Kiv::NboAttrLog::Out& out = *p.outA();
        out.nextHeaderIs({configId, attr, firstFlag, 0, second, false});
        out << Token::open;
        payload(out);
        out << Token::close;
    }
    void gpoCreation(char const* name, unsigned offset, Kiv::EntityId ham, Kiv::EntityId child) {
        record(259, true, [&](auto& out) {
            out << Kiv::String8(name) << 1 << static_cast<unsigned long long>(ham) << offset << 0 << child;
        }, 151);
    }
    void ledCreation(char const* name, Kiv::EntityId child) {
        record(260, true, [&](auto& out) { out << Kiv::String8(name) << 1u << 2u << 0ull << child; }, 151);
    }
    void marker(Kiv::AttributeId attr, unsigned type) {
        Kiv::NboAttrLog::Out& out = *p.outA();
        out.nextHeaderIs({configId, 137, false, 0, 0, false});
        out << Token::open << static_cast<int>(attr) << type << 0u << Token::close;
    }
    std::string lastError() const { return p.demux->lastError().str(); }

    LogPair p;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> window;
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa;
};

TEST_F(IncomingRecords, AnEnumerationOutOfRangeIsCountedAndKeptRaw) {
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
    other.demux->reactorIs(configId, Kiv::Ptr<Kiv::StreamAdapter>(sa.ptr()));
    Kiv::NboAttrLog::Out& out = *other.outA();
    out.nextHeaderIs({configId, 263, true, 0, 0, false});
    out << Token::open << 1 << Token::close;
    other.deliver();
    EXPECT_EQ(other.demux->failedRecords(), 0u) << other.demux->lastError();
    EXPECT_EQ(config->opMode(), normalMode);
    EXPECT_EQ(p.outB()->recordsQueued(), 1u) << "the current opMode goes out on the adapter's own stream";
}

TEST_F(IncomingRecords, AChildIsCreatedBoundKeptAndReplaced) {
    gpoCreation("g1", 5, 0x21, 0x31);
    p.deliver();
    ASSERT_EQ(p.demux->failedRecords(), 0u) << lastError();
    Kiv::Ptr<Sb820Gpo> g1 = config->gpo("g1");
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->ham(), window);
    EXPECT_EQ(g1->entityId(p.outB(), false, false, true), 0x31u) << "bound to the id the record carries";
    EXPECT_EQ(p.outB()->recordsQueued(), 0u);

    gpoCreation("g1", 5, 0x21, 0x35);   // the same arguments again
    p.deliver();
    EXPECT_EQ(config->gpo("g1"), g1) << "an identical member stays";
    EXPECT_EQ(g1->entityId(p.outB(), false, false, true), 0x35u);

    gpoCreation("g1", 6, 0x21, 0x39);   // another offset
    p.deliver();
    ASSERT_EQ(p.demux->failedRecords(), 0u) << lastError();
    ASSERT_TRUE(config->gpo("g1"));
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
    gpoCreation("g1", 5, 0x21, 0x31);
    record(-259, true, [](auto& out) { out << Kiv::String8("g1"); });
    record(-258, false, [](auto&) {});
    p.deliver();
    EXPECT_EQ(p.demux->failedRecords(), 0u) << lastError();
    EXPECT_FALSE(config->gpo("g1"));
    EXPECT_FALSE(config->ham());
    record(-261, true, [](auto& out) { out << 9; });
    p.deliver();
    EXPECT_EQ(p.demux->failedRecords(), 1u) << "a sensor key out of range is refused";
}

TEST_F(IncomingRecords, RefusalsLeaveAppliedWhatWasApplied) {
    Kiv::Ptr<Hardware::Led::LedConfig> led(new Hardware::Led::LedConfig("led"));
    p.entityIs(led.ptr(), 0x25);
    record(264, false, [](auto& out) { out << true; });
    gpoCreation("g1", 5, 0x25, 0x31);   // a LED configuration where the window belongs
    p.deliver();
    EXPECT_EQ(lastError(), "Entity is the wrong type");
    EXPECT_TRUE(config->configReady()) << "the record before it stays applied";
    EXPECT_FALSE(config->gpo("g1"));

    // Applying while a record of the same adapter is being applied.
    Kiv::Kiv_BitSet b = sa->kiv_bitSet();
    b.set(4, true);
    sa->kiv_bitSetIs(b);
    record(264, false, [](auto& out) { out << false; });
    p.deliver();
    EXPECT_NE(lastError().find("entity reactor is already active"), std::string::npos) << lastError();
    EXPECT_TRUE(config->configReady());
}

} // namespace
