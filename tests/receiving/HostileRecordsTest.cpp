// Records a broken or hostile peer sends to a replica configuration: an
// attribute id no arithmetic may touch, strings and records over the
// receiving limits, creation records for ids the stream may not bind, and
// names that would forge a line of output. Each refusal changes nothing,
// is counted on the input and closes the connection.
#include "Receiver.h"
#include "ReplicationPair.h"

#include "replication/Sb820ConfigKivNboAttrLogSa.h"
#include "support/Sb820Sim.h"
#include "support/TraceCapture.h"

#include <HwSb820>

#include <Fru/PciHam.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/TextForms.h>

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Token = Kiv::Connection::Out::TransactToken;

using Sb820Test::Receiver;
using Sb820Test::configId;
using Sb820Test::dumpOf;
using Sb820Test::windowId;


TEST(HostileRecords, AnAttributeIdOfIntMinIsNeverNegated) {
    // Header (entity id 0x1d, attribute id INT_MIN, flags and numbers 0),
    // length 0, token 1, token 3: 28 bytes. Under UBSan a negation aborts.
    std::vector<std::uint8_t> const record{0, 0, 0, 0, 0, 0, 0, 0x1d, 0x80, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0,    0,    0, 1, 3};
    // The same id inside an envelope (144) and as an envelope's inner id.
    Receiver r;
    std::string const before = dumpOf(r.config.ptr());
    r.in().bytesArrived(record.data(), record.size());
    auto envelope = [](auto& out) {
        out.u16Is(8);
        out.u16Is(0);
        out << INT_MIN;
    };
    r.record(144, true, envelope);
    r.record(-144, true, envelope);
    r.p.deliver();
    Kiv::dynamicPtrCast<Sb820Config::KivNboAttrLogSa>(r.sa)->doNotification(static_cast<Kiv::AttributeId>(INT_MIN),
                                                                            nullptr);
    EXPECT_EQ(dumpOf(r.config.ptr()), before);
    EXPECT_FALSE(r.closed()) << "an id this type does not know is not a refusal";
    EXPECT_EQ(r.p.demux->failedRecords(), 0u) << r.p.demux->lastError();
    EXPECT_EQ(r.p.outB()->recordsQueued(), 0u);
}

TEST(HostileRecords, AStringOverTheLimitIsRefusedOnReceipt) {
    Receiver r;
    std::string const before = dumpOf(r.config.ptr());
    r.gpoCreation(std::string((16u << 20) + 1, 'x'), 0x31);
    r.p.deliver();
    EXPECT_EQ(r.in().lastRefusal(), "string of 16777217 bytes refused: the limit is 16777216");
    EXPECT_EQ(r.in().refusedRecords(), 1u);
    EXPECT_TRUE(r.closed());
    EXPECT_EQ(dumpOf(r.config.ptr()), before);
    EXPECT_EQ(r.in().bufferedBytes(), 0u) << "nothing of the refused peer is kept";

    // At the limit the name is accepted.
    Receiver s;
    s.gpoCreation(std::string(16u << 20, 'y'), 0x31);
    s.p.deliver();
    EXPECT_EQ(s.in().refusedRecords(), 0u) << s.in().lastRefusal();
    EXPECT_EQ(s.config->gpos(), 1u) << s.p.demux->lastError();
}

TEST(HostileRecords, ARecordOverTheLimitIsRefusedFromItsHeader) {
    Receiver r;
    // Only the header and the length: the refusal does not wait for the payload.
    std::vector<std::uint8_t> head{0, 0, 0, 0, 0, 0, 0, 0x1d, 0, 0, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0x97, 0};
    std::uint32_t const length = (17u << 20) + 1;
    for (int shift = 24; shift >= 0; shift -= 8) head.push_back(static_cast<std::uint8_t>(length >> shift));
    head.push_back(1);
    r.in().bytesArrived(head.data(), head.size());
    EXPECT_EQ(r.in().lastRefusal(), "record of 17825793 payload bytes refused: the limit is 17825792");
    EXPECT_TRUE(r.closed());
    std::vector<std::uint8_t> const more(4096, 'x');
    r.in().bytesArrived(more.data(), more.size());
    EXPECT_EQ(r.in().bufferedBytes(), 0u) << "a closed input keeps no bytes";
    EXPECT_EQ(r.in().refusedRecords(), 1u);
}

// Found by the attribute-log fuzz target: the exception of a record without
// its closing token left the demultiplexer and the input, and ended the
// process from the transport's read.
TEST(HostileRecords, LostFramingClosesTheConnectionAndNothingEscapes) {
    struct Case {
        char const* what;
        std::uint8_t token1, token3;
        char const* refusal;
    };
    for (Case const& c : {Case{"no closing token", 1, 0, "a record without its closing token 3"},
                          Case{"no opening token", 9, 3, "bytes that are not records"}}) {
        SCOPED_TRACE(c.what);
        Receiver r;
        std::string const before = dumpOf(r.config.ptr());
        // A configReady record (264, a bool) with one of its tokens wrong, then a good one.
        std::vector<std::uint8_t> bytes{0, 0, 0, 0, 0, 0, 0, 0x1d, 0, 0, 1, 8, 0, 0, 0, 0, 1,
                                        0, 0, 0, 0, 0, 0, 0, 0, 1, c.token1, 1, c.token3};
        std::vector<std::uint8_t> good(bytes);
        good[26] = 1;
        good[28] = 3;
        bytes.insert(bytes.end(), good.begin(), good.end());
        EXPECT_NO_THROW(r.in().bytesArrived(bytes.data(), bytes.size()));
        EXPECT_TRUE(r.closed());
        EXPECT_EQ(r.in().lastRefusal(), c.refusal);
        EXPECT_EQ(r.in().refusedRecords(), 1u);
        EXPECT_EQ(r.p.b->closeCause(), Kiv::Connection::CloseCause::notRecords);
        EXPECT_EQ(dumpOf(r.config.ptr()), before) << "nothing after the lost framing is read";
        EXPECT_EQ(r.in().bufferedBytes(), 0u);
    }
}

TEST(HostileRecords, IdsTheStreamMayNotBindAreRefusedAndNothingIsApplied) {
    struct Case {
        char const* what;
        Kiv::EntityId child;
        char const* refusal;
    };
    for (Case const& c : {Case{"the configuration's own id", configId, "entity id 29 is in use by 'chip'"},
                          Case{"the window's id", windowId, "entity id 33 is in use by 'chip/sb820'"},
                          Case{"an id of the receiver's side", 0x33,
                               "entity id 51 is in use: it carries this side's bit"},
                          Case{"an id that is not valid", 0x30, "entity id 48 is not a valid id"}}) {
        SCOPED_TRACE(c.what);
        Receiver r;
        std::string const before = dumpOf(r.config.ptr());
        r.gpoCreation("g1", c.child);
        r.record(264, false, [](auto& out) { out << true; });   // after the refusal: never read
        r.p.deliver();
        EXPECT_EQ(r.in().lastRefusal(), c.refusal);
        EXPECT_EQ(r.in().refusedRecords(), 1u);
        EXPECT_TRUE(r.closed());
        EXPECT_EQ(dumpOf(r.config.ptr()), before);
        EXPECT_EQ(r.p.demux->entity(configId), r.config) << "the bindings stay as they were";
        EXPECT_EQ(r.p.demux->entity(windowId), r.window);
    }

    // An orphan's creation record for a bound id replaces nothing.
    Receiver r;
    bool made = false;
    r.p.demux->orphanFactoryIs("Hardware::Sb820::Sb820Config",
                               {[&](Kiv::Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet, unsigned,
                                    Kiv::PtrInterface*) -> Kiv::Ptr<Kiv::Entity> {
                                    made = true;
                                    return sb820ConfigFactory(Kiv::Name(in->nextString()));
                                },
                                {}});
    r.p.creationIs({"Hardware::Sb820::Sb820Config"}, [](auto& out) { out << Kiv::String8("other"); }, configId);
    r.p.deliver();
    EXPECT_EQ(r.in().lastRefusal(), "entity id 29 is in use by 'chip'");
    EXPECT_FALSE(made) << "refused before the factory runs";
    EXPECT_EQ(r.p.demux->entity(configId), r.config);
}

TEST(HostileRecords, ControlCharactersInNamesNeverBreakALine) {
    // A member named with a line break, received from a peer.
    Receiver r;
    Kiv::String8 const forged("g1\n  opMode: 'diagsMode'");
    r.gpoCreation(forged.view(), 0x31);
    r.p.deliver();
    Kiv::Ptr<Sb820Gpo> g = r.config->gpo(Kiv::Name(forged));
    ASSERT_TRUE(g) << r.p.demux->lastError();
    std::string const dump = dumpOf(r.config.ptr());
    EXPECT_EQ(dump.find("\n  opMode: 'diagsMode'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("['g1\\n  opMode: \\'diagsMode\\'']"), std::string::npos) << dump;

    // A change of it, as the tools print one.
    std::string const change = changeText(*g, Fru::Gpo::AttrId::activeType, nullptr);
    EXPECT_EQ(change.find('\n'), std::string::npos) << change;

    // Its reference text is one line and reads back to the member.
    Kiv::String8 const text = Kiv::valueToStrep(g);
    EXPECT_EQ(text.view().find('\n'), std::string_view::npos) << text.str();
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<Sb820Gpo>>(text), g);
    EXPECT_EQ(Kiv::strepToValue<Kiv::String8>(Kiv::valueToStrep(forged)), forged);

    // Error texts that name it.
    try {
        r.config->gpoIs(Kiv::Name(forged), input, r.window, 9, activeHi);
        ADD_FAILURE() << "other arguments under the same name";
    } catch (Kiv::NameInUseException const& e) {
        EXPECT_EQ(std::string_view(e.what()).find('\n'), std::string_view::npos) << e.what();
        EXPECT_NE(std::string_view(e.what()).find("g1\\n  opMode"), std::string_view::npos) << e.what();
    }

    // Trace lines of a driver whose name has a line break.
    TestSupport::Sb820Sim sim = TestSupport::Sb820SimBuilder().gpo("fan\n0", output, activeLo, 5).build();
    TestSupport::TraceCapture trace("Sb820Hw", 9);
    sim.driver("fan\n0")->doSet();
    sim.gpo("fan\n0")->doMakeImpl();
    std::vector<std::string> const texts = trace.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "setting fan\\n0_sb820GpoImpl to active");
    EXPECT_EQ(texts[1].rfind("making fan\\n0_sb820GpoImpl @ offset= 5 and ham: ", 0), 0u) << texts[1];
}

} // namespace
