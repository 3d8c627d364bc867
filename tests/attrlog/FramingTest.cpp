// Framing round trips over the in-process pair: every encoding, records
// split across arrivals, reads past the record, the bounded output.
#include <Kiv/NboAttrLog.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Kiv::NboAttrLog::In;
using Kiv::NboAttrLog::MsgHeader;
using Kiv::NboAttrLog::Out;
using Token = Kiv::Connection::Out::TransactToken;

// One-way traffic from A to B. The output is cast without a check, which holds only because the
// pair is made with this factory; both ends stay on the same side, which matters little as B sends
// nothing.
struct Pair {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    Pair() { std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory()); }
    Out& out() { return static_cast<Out&>(*a->out()); }
    Kiv::Ptr<In> in() { return Kiv::dynamicPtrCast<In>(b->in()); }
    // Returns the number of bytes moved, which the tests use to see how much was really pending.
    std::size_t deliver(std::size_t limit = static_cast<std::size_t>(-1)) { return Kiv::ByteConnection::deliver(a, b, limit); }
};

TEST(Framing, EveryEncodingRoundTrips) {
    Pair p;
    // Every field has its own value, and the attribute is negative, so swapped fields, a dropped
    // sign or a lost high byte would show in the header comparison.
    MsgHeader h{0x0102030405060709ull, -259, true, 0xA1B2C3D4u, 151, true};
    p.out().nextHeaderIs(h);
    // The payload carries no type marks: the reads below must follow the same order and widths, or
    // later values would be read from the wrong bytes.
    p.out() << Token::open << true << false << -7 << 4000000000u << 0xFEDCBA9876543210ull
            << 2.5 << -0.0 << std::numeric_limits<double>::infinity() << Kiv::String8("g1")
            << Kiv::String8(std::string("a\0b", 3)) << Kiv::String8() << Kiv::TypeId("Hardware::Sb820::LedBlock")
            << Kiv::EntityId{0x11} << Token::close;
    p.deliver();
    auto in = p.in();
    ASSERT_TRUE(in->recordReady());
    EXPECT_EQ(in->nextRecord(), h);
    EXPECT_TRUE(in->nextbool());
    EXPECT_FALSE(in->nextbool());
    EXPECT_EQ(in->nextint(), -7);
    EXPECT_EQ(in->nextU32(), 4000000000u);
    EXPECT_EQ(in->nextU64(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(in->nextdouble(), 2.5);
    double z = in->nextdouble();
    // -0.0 compares equal to 0.0, so the sign bit has to be checked separately.
    EXPECT_TRUE(z == 0.0 && std::signbit(z));
    EXPECT_TRUE(std::isinf(in->nextdouble()));
    EXPECT_EQ(in->nextString(), "g1");
    // Built with an explicit length of 3; from the bare literal the string would end at the
    // embedded zero.
    EXPECT_EQ(in->nextString(), Kiv::String8(std::string("a\0b", 3)));
    EXPECT_EQ(in->nextString(), "");
    EXPECT_EQ(in->nextTypeId().name(), "Hardware::Sb820::LedBlock");
    EXPECT_EQ(in->nextEntityId(), 0x11u);
    EXPECT_EQ(in->remaining(), 0u);
    in->recordEnd();
    EXPECT_FALSE(in->recordReady());
}

TEST(Framing, BytesOnTheWireAreNetworkOrder) {
    Pair p;
    p.out().nextHeaderIs({1, 6, false, 1, 0, false});
    p.out() << Token::open << 0x01020304u << Token::close;
    // The pointer refers to the output's own queue, so the bytes are copied out before anything
    // else touches it.
    auto [data, size] = p.out().pendingBytes();
    std::vector<std::uint8_t> bytes(data, data + size);
    // Entity id (8), attribute (4), flag (1), two numbers (4 each), flag (1) and payload length
    // (4), then token 1, the payload and token 3. The length is 4: it counts neither token. In all
    // 28 bytes surround the payload.
    std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 1,  0, 0, 0, 6,  0,  0, 0, 0, 1,  0, 0, 0, 0,  0,
                                          0, 0, 0, 4,  1,  1, 2, 3, 4,  3};
    EXPECT_EQ(bytes, expected);
}

TEST(Framing, SplitRecordIsHandedOnOnlyWhenComplete) {
    Pair p;
    p.out().nextHeaderIs({5, 263, true, 0, 0, false});
    p.out() << Token::open << 7 << Kiv::String8("tail") << Token::close;
    // The payload is 4 bytes for the int and 4 + 4 for the counted string. With the 28 bytes
    // around it the record is 40 long; the loop delivers 39 of them and the last is sent on its
    // own.
    std::size_t total = p.out().queuedBytes();
    auto in = p.in();
    // One byte at a time: never ready before the closing token is there.
    for (std::size_t i = 0; i + 1 < total; ++i) {
        ASSERT_EQ(p.deliver(1), 1u);
        EXPECT_FALSE(in->recordReady()) << "after " << i + 1 << " of " << total << " bytes";
    }
    p.deliver(1);
    ASSERT_TRUE(in->recordReady());
    EXPECT_EQ(in->nextRecord().attrId, 263);
    EXPECT_EQ(in->nextint(), 7);
    EXPECT_EQ(in->nextString(), "tail");
}

TEST(Framing, ReadingPastTheRecordRaisesAndMovesNothing) {
    Pair p;
    p.out().nextHeaderIs({5, 6, false, 1, 0, false});
    p.out() << Token::open << true << Token::close;
    p.out().nextHeaderIs({5, 7, false, 1, 0, false});
    p.out() << Token::open << 9 << Token::close;
    p.deliver();
    auto in = p.in();
    in->nextRecord();
    // The payload is a single byte, so a four-byte read would run into the closing token and the
    // next header. It must fail and leave the position at 0, where the bool can still be read.
    EXPECT_THROW(in->nextU32(), Kiv::AttrLogRecordException);
    EXPECT_EQ(in->position(), 0u);
    EXPECT_TRUE(in->nextbool());
    EXPECT_THROW(in->nextbool(), Kiv::AttrLogRecordException);
    EXPECT_THROW(in->skip(1), Kiv::AttrLogRecordException);
    // Steps past the closing token; without it the next header would not be reached.
    in->recordEnd();
    // The next record is intact.
    EXPECT_EQ(in->nextRecord().attrId, 7);
    EXPECT_EQ(in->nextint(), 9);
}

TEST(Framing, PeekPutsThePositionBackAndLengthSkipsARecord) {
    Pair p;
    p.out().nextHeaderIs({5, 900, true, 0, 0, false});
    p.out() << Token::open << Kiv::EntityId{0x23} << 1 << 2 << Token::close;
    p.deliver();
    auto in = p.in();
    in->nextRecord();
    // 8 bytes for the entity id and 4 for each int; the tokens are not counted.
    EXPECT_EQ(in->length(), 16u);
    std::size_t at = in->position();
    EXPECT_EQ(in->nextEntityId(), 0x23u);
    in->positionIs(at);
    EXPECT_EQ(in->nextEntityId(), 0x23u);
    // Overwrites the id just read in the input itself, so going back and reading again yields 0x45
    // in place of the 0x23 that was sent.
    in->lastEntityIdIs(0x45);
    in->positionIs(at);
    EXPECT_EQ(in->nextEntityId(), 0x45u);
    in->positionIs(0);
    in->skip(in->length());
    EXPECT_EQ(in->remaining(), 0u);
    // 16 is the end of this payload, where the skip has just stopped; 17 is one past it and is
    // refused.
    EXPECT_THROW(in->positionIs(17), Kiv::AttrLogRecordException);
}

TEST(Framing, MisusedTokensRaiseAndAnAbandonedRecordSendsNothing) {
    Pair p;
    // Values and the opening token both need a header first, and a closing token needs an open
    // record. A refused token does not spoil the header already given: the open that follows is
    // accepted.
    EXPECT_THROW(p.out() << true, Kiv::AttrLogRecordException);
    EXPECT_THROW(p.out() << Token::open, Kiv::AttrLogRecordException);
    p.out().nextHeaderIs({5, 6, false, 1, 0, false});
    EXPECT_THROW(p.out() << Token::close, Kiv::AttrLogRecordException);
    p.out() << Token::open << 1;   // abandoned: the next header starts over
    p.out().nextHeaderIs({5, 8, false, 1, 0, false});
    p.out() << Token::open << 2 << Token::close;
    EXPECT_EQ(p.out().recordsQueued(), 1u);
    p.deliver();
    auto in = p.in();
    EXPECT_EQ(in->nextRecord().attrId, 8);
    EXPECT_EQ(in->nextint(), 2);
}

// Records are written in place behind the queued ones: a record being
// written is not pending, survives the transport draining what is before it
// and the queue growing under it, and a string count past the record's end
// is refused without moving the read position.
TEST(Framing, ARecordBeingWrittenIsNotPendingUntilItCloses) {
    Pair p;
    auto in = p.in();
    p.out().nextHeaderIs({5, 6, false, 1, 0, false});
    p.out() << Token::open << true << Token::close;
    std::size_t const first = p.out().queuedBytes();
    // Drained while the next record has only its header, then while it is open.
    p.out().nextHeaderIs({5, 7, false, 1, 0, false});
    // Record 7 has its header in the queue already, but only the closed record 6 may be handed to
    // the transport.
    EXPECT_EQ(p.out().pendingBytes().second, first);
    EXPECT_EQ(p.deliver(), first);
    std::string const big(100000, 'x');   // grows the queue mid-record
    p.out() << Token::open << 9 << Kiv::String8(big) << Token::close;
    // Record 6 has been drained, so this is record 7 alone: its framing, the int, the string's
    // count and the 100000 characters.
    std::size_t const second = p.out().queuedBytes();
    p.out().nextHeaderIs({5, 8, false, 1, 0, false});
    p.out() << Token::open << 4;
    EXPECT_EQ(p.out().pendingBytes().second, second);
    EXPECT_EQ(p.deliver(), second);
    EXPECT_EQ(p.out().pendingBytes().second, 0u);
    // Stands where a string's four-byte count would be, with no characters behind it.
    p.out() << 0xFFFFFFFFu << Token::close;   // a count for a string that is not there
    p.deliver();
    ASSERT_TRUE(in->recordReady());
    EXPECT_EQ(in->nextRecord().attrId, 6);
    EXPECT_TRUE(in->nextbool());
    in->recordEnd();
    EXPECT_EQ(in->nextRecord().attrId, 7);
    EXPECT_EQ(in->nextint(), 9);
    EXPECT_EQ(in->nextStringView(), big);
    in->recordEnd();
    EXPECT_EQ(in->nextRecord().attrId, 8);
    EXPECT_EQ(in->nextint(), 4);
    std::size_t const at = in->position();
    // The count is read and then found to exceed the 0 bytes left. It must be compared with what
    // remains: added to a 32-bit position, 8 + 0xFFFFFFFF would wrap to 7 and seem to fit. The
    // position goes back to before the count, so 4 bytes remain.
    EXPECT_THROW(in->nextString(), Kiv::AttrLogRecordException);
    EXPECT_EQ(in->position(), at);
    EXPECT_EQ(in->remaining(), 4u);
}

TEST(Framing, PayloadSectionsAreMarked) {
    Pair p;
    p.out().nextHeaderIs({1, 136, true, 0, 0, false});
    p.out() << Token::open;
    // A mark starts a section, and the section runs to the next mark or the end of the record;
    // nothing closes it explicitly.
    p.out().currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
    p.out() << Kiv::TypeId("A") << Kiv::TypeId("B");
    p.out().currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
    p.out() << 3u;
    p.out() << Token::close;
    p.deliver();
    auto in = p.in();
    in->nextRecord();
    EXPECT_EQ(in->nextPayloadSection(), Kiv::NboAttrLog::PayloadSection::typeIds);
    EXPECT_FALSE(in->atPayloadSection());
    EXPECT_EQ(in->nextTypeId().name(), "A");
    EXPECT_EQ(in->nextTypeId().name(), "B");
    // This is how a reader of a list of unknown length knows where to stop: no count is written
    // for the type names.
    EXPECT_TRUE(in->atPayloadSection());
    EXPECT_EQ(in->nextPayloadSection(), Kiv::NboAttrLog::PayloadSection::constructorArgs);
    // The position is at a value here, not at a mark. The refusal must not consume anything, as
    // the 3 is read next.
    EXPECT_THROW(in->nextPayloadSection(), Kiv::AttrLogRecordException);
    EXPECT_EQ(in->nextU32(), 3u);
}

TEST(Framing, FullStreamTellsWritersWhenRoomComesBack) {
    Pair p;
    // With R for recordOverhead the bound is 2R + 3. Two records make 2R + 2, just below it; the
    // third brings the queue to 3R + 3.
    p.out().capacityIs(2 * (Kiv::Connection::recordOverhead + 1) + 1);   // two one-byte records fit
    int told = 0;
    auto write = [&p] {
        p.out().nextHeaderIs({5, 6, false, 1, 0, false});
        p.out() << Token::open << true << Token::close;
    };
    write();
    EXPECT_TRUE(p.out().hasSufficientBuffer());
    write();
    EXPECT_TRUE(p.out().hasSufficientBuffer());
    write();   // a record past the bound is still queued whole
    EXPECT_FALSE(p.out().hasSufficientBuffer());
    p.out().roomReactorIs([&told] { ++told; });
    // Leaves 2R + 3 bytes, which equals the bound and still counts as full. The next delivery
    // leaves R + 2, and only then does the reactor run.
    p.deliver(Kiv::Connection::recordOverhead);   // still at the bound
    EXPECT_EQ(told, 0);
    p.deliver(Kiv::Connection::recordOverhead + 1);
    EXPECT_EQ(told, 1);
    p.deliver();
    EXPECT_EQ(told, 1) << "a room reactor runs once";
    auto in = p.in();
    int records = 0;
    while (in->recordReady()) {
        in->nextRecord();
        EXPECT_TRUE(in->nextbool());
        in->recordEnd();
        ++records;
    }
    EXPECT_EQ(records, 3);
}

TEST(Framing, LostFramingClosesTheConnection) {
    Pair p;
    bool closed = false;
    p.b->closedReactorIs([&closed] { closed = true; });
    // Long enough to hold a complete header, so the input can judge it; 0x55 is neither the
    // opening nor the closing token.
    std::vector<std::uint8_t> junk(Kiv::Connection::recordOverhead, 0x55);
    p.in()->bytesArrived(junk.data(), junk.size());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(p.b->isClosed());
}

TEST(EntityIds, GivenBySenderOddAndSidedAndRequiredOnRequest) {
    Pair p;
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e")), f(new Kiv::Entity("f"));
    Kiv::Ptr<Out> out(&p.out());
    // Without an id, requiring one raises, while merely asking returns 0. Neither call may assign
    // one, which only the first flag allows.
    EXPECT_THROW(e->entityId(out, false, true, true), Kiv::EntityIdUnavailableException);
    EXPECT_EQ(e->entityId(out, false, false, true), 0u);
    Kiv::EntityId id = e->entityId(out, true, true, true);
    EXPECT_TRUE(Kiv::NboAttrLog::isValid(id));
    EXPECT_NE(id, Kiv::NboAttrLog::creationEntityId);
    EXPECT_EQ(id & 2u, 0u) << "side 0";
    EXPECT_EQ(e->entityId(out, false, true, true), id);
    // An id received from the peer counts only when asked for.
    out->entityIdIs(*f, 0x33, false);
    EXPECT_EQ(f->entityId(out, false, true, true), 0x33u);
    // The last flag decides whether an id given by the peer counts. With it false the entity is
    // treated as having none, and since one is required this raises.
    EXPECT_THROW(f->entityId(out, false, true, false), Kiv::EntityIdUnavailableException);
    out->sideIs(1);
    Kiv::Ptr<Kiv::Entity> g(new Kiv::Entity("g"));
    // Bit 0 is set in assigned ids and bit 1 carries the side, so side 1 gives ids ending in
    // binary 11 and side 0 ids ending in 01.
    EXPECT_EQ(g->entityId(out, true, true, true) & 3u, 3u);
}

} // namespace
