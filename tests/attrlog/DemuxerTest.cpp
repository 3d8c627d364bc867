// The demultiplexer and the stream adapter base over an in-process pair:
// routing by entity id, transactions, orphans made by a registered factory,
// a deferred flow resumed when the stream drains, remounting.
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLogDemuxer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kiv::NboAttrLog::Demuxer;
using Kiv::NboAttrLog::In;
using Kiv::NboAttrLog::Out;
using Token = Kiv::Connection::Out::TransactToken;

// Records what reaches it; its one attribute (300) is an int, sent by
// handleAttrFlowOut as long as the stream has room.
class Recorder : public Kiv::Entity::KivNboAttrLogSa {
public:
    // Binds the adapter to its entity but gives it no id; each test does that later, through
    // kivOnInit() on a sender, doEntityIdIs() on a replica, or directly in the demuxer's table.
    Recorder(Kiv::Ptr<Out> const& out, Kiv::Entity* e) : KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, out, nullptr) {
        notifierEntityIs(e);
    }
    // A null input means the record lies on the adapter's own paired input, logged as "own"; a
    // given input must be read instead and is logged as "asked". The payload is read as a single
    // int, so a test has to send one.
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions, unsigned int length,
                                   Kiv::Ptr<In> const& input) override {
        Kiv::Ptr<In> in = input ? input : pairedIn();
        log.push_back("attr " + std::to_string(id) + " len " + std::to_string(length) + (input ? " asked" : " own") +
                      " value " + std::to_string(in->nextint()));
    }
    void handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) override {
        log.push_back("txn " + std::to_string(id) + " " + std::to_string(static_cast<unsigned>(type)) + " " +
                      std::to_string(n));
        // The override only adds a log line, so the base must still run for the marker to have its
        // normal effect.
        KivNboAttrLogSa::handleAttrTransaction(id, type, n);
    }
    // Returns the attribute to resume from, or 0 when the flow is complete. Room is checked before
    // a header is begun, so the returned attribute has not been written yet and is neither lost
    // nor sent twice. With values at 5 the flow covers 300 to 304; a start below 300 is raised to
    // 300.
    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override {
        for (Kiv::AttributeId a = std::max<Kiv::AttributeId>(from, 300); a < 300 + values; ++a) {
            if (!continueFlowOut()) return a;
            nboAttrLogOut()->nextHeaderIs({entityId(), static_cast<std::int32_t>(a), true, 0, 0, false});
            *nboAttrLogOut() << Token::open << static_cast<int>(a) << Token::close;
        }
        return 0;
    }
    std::vector<std::string> log;
    // Zero by default, so a flow sends nothing unless the test asks for attributes.
    unsigned values = 0;
};

// Two connected ends in one process. The casts depend on the factory passed in the constructor,
// which decides the stream types behind both ends.
struct Pair {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    Pair() {
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        // Both ends hand out entity ids. Giving B the other side sets a different bit in its ids,
        // so the two ends cannot pick the same one.
        Kiv::dynamicPtrCast<Out>(b->out())->sideIs(1);
    }
    Kiv::Ptr<Out> outA() const { return Kiv::dynamicPtrCast<Out>(a->out()); }
    Kiv::Ptr<Out> outB() const { return Kiv::dynamicPtrCast<Out>(b->out()); }
    Kiv::Ptr<In> inA() const { return Kiv::dynamicPtrCast<In>(a->in()); }
    Kiv::Ptr<In> inB() const { return Kiv::dynamicPtrCast<In>(b->in()); }
    // The default limit is -1 converted to the largest size_t, which means no limit. With a
    // demuxer on B's input, the records have been routed by the time this returns.
    void aToB(std::size_t limit = static_cast<std::size_t>(-1)) { Kiv::ByteConnection::deliver(a, b, limit); }
    void bToA() { Kiv::ByteConnection::deliver(b, a); }
};

// Writes a record without any adapter, so a test can address an arbitrary id, even one that nobody
// holds. The payload is the four bytes of the int.
void writeInt(Out& out, Kiv::EntityId id, std::int32_t attr, int v) {
    out.nextHeaderIs({id, attr, true, 0, 0, false});
    out << Token::open << v << Token::close;
}

TEST(Demuxer, RoutesEachRecordToTheReactorOfItsEntityId) {
    Pair p;
    auto demux = Demuxer::DemuxerIs(p.inB());
    // One demuxer belongs to one input: both the lookup and a second DemuxerIs() must give back
    // the first, or the routing tables would be split between two.
    EXPECT_EQ(Kiv::demuxFor(p.inB()), demux);
    EXPECT_EQ(Demuxer::DemuxerIs(p.inB()), demux);
    Kiv::Ptr<Kiv::Entity> e1(new Kiv::Entity("one")), e2(new Kiv::Entity("two"));
    Kiv::Ptr<Recorder> r1(new Recorder(p.outB(), e1.ptr())), r2(new Recorder(p.outB(), e2.ptr()));
    // Binding the adapter to an id also enters it in the demuxer's table; records for 0x21 go to
    // r1 from here on.
    r1->doEntityIdIs(0x21, demux, true);
    r2->doEntityIdIs(0x25, demux, true);
    writeInt(*p.outA(), 0x25, 263, 7);
    writeInt(*p.outA(), 0x21, 264, 8);
    writeInt(*p.outA(), 0x99, 264, 9);   // nobody's
    p.aToB();
    // Logged as "own" because r1 was built on B's output, whose paired input is the one the record
    // arrived on.
    EXPECT_EQ(r1->log, std::vector<std::string>{"attr 264 len 4 own value 8"});
    EXPECT_EQ(r2->log, std::vector<std::string>{"attr 263 len 4 own value 7"});
    // The record for 0x99 is counted and passed over; it neither fails nor holds up the records
    // around it.
    EXPECT_EQ(demux->unroutedRecords(), 1u);
    // Gone from the table, no longer routed.
    EXPECT_EQ(demux->reactorDel(0x21), r1);
    writeInt(*p.outA(), 0x21, 264, 10);
    p.aToB();
    EXPECT_EQ(r1->log.size(), 1u);
    EXPECT_EQ(demux->unroutedRecords(), 2u);
}

// The adapter's own stream belongs to another pair, so its paired input holds nothing of this
// record. The demuxer has to pass the input along, and the log then says "asked".
TEST(Demuxer, AReactorOnAnotherStreamIsAskedThroughTheInput) {
    Pair p, other;
    auto demux = Demuxer::DemuxerIs(p.inB());
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e"));
    Kiv::Ptr<Recorder> r(new Recorder(other.outA(), e.ptr()));
    // Entered straight into the table instead of through doEntityIdIs(), since this demuxer does
    // not serve the adapter's stream.
    demux->reactorIs(0x21, r);
    writeInt(*p.outA(), 0x21, 6, 1);
    p.aToB();
    EXPECT_EQ(r->log, std::vector<std::string>{"attr 6 len 4 asked value 1"});
}

TEST(Demuxer, TransactionMarkersReachHandleAttrTransaction) {
    Pair p;
    auto demux = Demuxer::DemuxerIs(p.inB());
    Kiv::Ptr<Kiv::Entity> sender(new Kiv::Entity("s")), replica(new Kiv::Entity("r"));
    Kiv::Ptr<Recorder> out(new Recorder(p.outA(), sender.ptr()));
    out->kivOnInit();
    Kiv::Ptr<Recorder> in(new Recorder(p.outB(), replica.ptr()));
    // The replica takes the id the sender was given by kivOnInit(); the markers carry that id and
    // would otherwise find no reactor.
    in->doEntityIdIs(out->entityId(), demux, true);
    // Sets up a flow-in at 259 beforehand, so the check after the commit has something that must
    // disappear.
    demux->flowInIs(out->entityId())->aidIs(259);
    // The arguments are attribute, marker type and count. Type 0 starts the transaction and type 2
    // commits it.
    out->sendTransactionMarker(259, 0u, 0);
    out->sendTransactionMarker(259, 2u, 5);
    p.aToB();
    EXPECT_EQ(in->log, (std::vector<std::string>{"txn 259 0 0", "txn 259 2 5"}));
    EXPECT_FALSE(demux->flowIn(out->entityId())) << "the commit drops the flow-in";
}

TEST(Demuxer, ARecordBeingAppliedIsSeenByHandlingFlowInFor) {
    Pair p;
    auto demux = Demuxer::DemuxerIs(p.inB());
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e"));
    struct Watcher : Recorder {
        using Recorder::Recorder;
        void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions o, unsigned int n,
                                       Kiv::Ptr<In> const& i) override {
            // Checks both directions while the record is being applied: true for its own
            // attribute, false for the next one. A handler that answered true for every id would
            // fail here.
            seen = handlingFlowInFor(id) && !handlingFlowInFor(id + 1);
            Recorder::handleAttrDeserialization(id, o, n, i);
        }
        bool seen = false;
    };
    Kiv::Ptr<Watcher> w(new Watcher(p.outB(), e.ptr()));
    w->doEntityIdIs(0x21, demux, true);
    writeInt(*p.outA(), 0x21, 6, 1);
    p.aToB();
    EXPECT_TRUE(w->seen);
    // The state lasts only as long as the record is being applied; left set, it would make later
    // local changes look like received ones.
    EXPECT_FALSE(w->handlingFlowInFor(6));
}

// An entity type of this test, made from creation records by its factory.
class Widget : public Kiv::Entity {
public:
    Widget(Kiv::Name n, unsigned size, Kiv::Ptr<Kiv::Entity> peer) : Entity(std::move(n)), size(size), peer(peer) {}
    unsigned size;
    // May be null: entity id 0 in the creation record reads back as no entity.
    Kiv::Ptr<Kiv::Entity> peer;
};

// Two callbacks: the first builds the entity from the constructor arguments, the second builds its
// adapter. The second keeps a reference to the caller's vector, which must therefore outlive any
// delivery that can run the factory.
Demuxer::OrphanFactory widgetFactory(std::vector<Kiv::Ptr<Recorder>>& adapters) {
    return {[](Kiv::Ptr<In> const& in, Kiv::Kiv_BitSet, unsigned, Kiv::PtrInterface*) -> Kiv::Ptr<Kiv::Entity> {
                // The reads stay separate statements in the order writeCreation() writes them. As
                // arguments of one constructor call their order of evaluation would be
                // unspecified, and the fields could be swapped.
                Kiv::Name name = in->nextString();
                unsigned size = in->nextU32();
                Kiv::Ptr<Kiv::Entity> peer = in->nextEntity<Kiv::Entity>();
                return Kiv::Ptr<Kiv::Entity>(new Widget(name, size, peer));
            },
            [&adapters](Kiv::Ptr<Kiv::Entity> const& e, Kiv::Kiv_BitSet, unsigned, Kiv::Ptr<Out> const& out,
                        Kiv::PtrInterface*) -> Kiv::Ptr<Kiv::StreamAdapter> {
                // The vector holds its own reference, so tests can inspect an adapter by its order
                // of creation.
                adapters.emplace_back(new Recorder(out, e.ptr()));
                return adapters.back();
            }};
}

// Writes a creation record: type names, most derived first, then constructor arguments, then the
// new entity's id. Section marks separate the three, so a reader can find the id without
// understanding every argument.
void writeCreation(Out& out, std::vector<char const*> types, char const* name, unsigned size, Kiv::EntityId peer,
                   Kiv::EntityId id, bool extra = false) {
    out.nextHeaderIs({1, 136, true, 0, 0, false});
    out << Token::open;
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
    for (char const* t : types) out << Kiv::TypeId(t);
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
    out << Kiv::String8(name) << size << peer;
    // Placed before the entityId mark, so a receiver that knows three arguments can skip ahead to
    // the mark and still read the right id.
    if (extra) out << Kiv::String8("from a newer sender");
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::entityId);
    out << id << Token::close;
}

TEST(Demuxer, CreationRecordMakesAnOrphanThroughTheRegisteredFactory) {
    Pair p;
    auto demux = Demuxer::DemuxerIs(p.inB());
    std::vector<Kiv::Ptr<Recorder>> adapters;
    demux->orphanFactoryIs("Test::Widget", widgetFactory(adapters));
    // The base type name is tried when the derived one is unknown; arguments
    // a newer sender added are passed over.
    writeCreation(*p.outA(), {"Test::FancyWidget", "Test::Widget"}, "w1", 12, 0, 0x41, true);
    // Refers to 0x41, which the record before it creates. The order matters: the peer can be
    // resolved only once that orphan is in the tables.
    writeCreation(*p.outA(), {"Test::Widget"}, "w2", 3, 0x41, 0x45);
    writeCreation(*p.outA(), {"Test::Unknown"}, "w3", 3, 0, 0x49);
    p.aToB();
    // Asserted, not expected, because adapters[1] is indexed below.
    ASSERT_EQ(adapters.size(), 2u);
    auto w1 = Kiv::dynamicPtrCast<Widget>(demux->orphan(0x41));
    auto w2 = Kiv::dynamicPtrCast<Widget>(demux->orphan(0x45));
    ASSERT_TRUE(w1 && w2);
    EXPECT_EQ(w1->name(), "w1");
    EXPECT_EQ(w1->size, 12u);
    EXPECT_FALSE(w1->peer);
    EXPECT_EQ(w2->peer, w1) << "a reference resolves through the demuxer's tables";
    EXPECT_EQ(demux->reactor(0x45), adapters[1]);
    EXPECT_TRUE(adapters[1]->hasUnifiedEntityId());
    // The flags after the stream are: assign an id if there is none, require one, and accept one
    // given by the peer. This call assigns nothing, so the id must come from the creation record.
    EXPECT_EQ(w2->entityId(p.outB(), false, true, true), 0x45u) << "the replica answers under the given id";
    // This is w3: with no factory for any of its types it counts as unrouted, not as failed.
    EXPECT_EQ(demux->unroutedRecords(), 1u);
    EXPECT_EQ(demux->failedRecords(), 0u);
    // Records for the new entity now reach its adapter.
    writeInt(*p.outA(), 0x45, 300, 5);
    p.aToB();
    EXPECT_EQ(adapters[1]->log, std::vector<std::string>{"attr 300 len 4 own value 5"});
}

TEST(Demuxer, AReferenceOfTheWrongTypeFailsThatRecordOnly) {
    Pair p;
    auto demux = Demuxer::DemuxerIs(p.inB());
    std::vector<Kiv::Ptr<Recorder>> adapters;
    demux->orphanFactoryIs("Test::Widget", widgetFactory(adapters));
    Kiv::ExceptionIds raised;
    // The callback throws before it returns an entity, so the null adapter callback next to it is
    // never reached.
    demux->orphanFactoryIs("Test::Picky", {[&raised](Kiv::Ptr<In> const& in, Kiv::Kiv_BitSet, unsigned,
                                                     Kiv::PtrInterface*) {
                                               in->nextString();
                                               in->nextU32();
                                               try {
                                                   in->nextEntity<Widget>();
                                               } catch (Kiv::AttrLogEntityException const& e) {
                                                   // Noted here because the demuxer takes the exception
                                                   // and only counts the failure; the test could not
                                                   // see its ids after delivery. The rethrow is what
                                                   // lets the demuxer record it.
                                                   raised = e.exceptionIds();
                                                   throw;
                                               }
                                               return Kiv::Ptr<Kiv::Entity>(new Kiv::Entity("never"));
                                           },
                                           nullptr});
    Kiv::Ptr<Kiv::Entity> plain(new Kiv::Entity("plain"));
    Kiv::Ptr<Recorder> plainSa(new Recorder(p.outB(), plain.ptr()));
    // The plain entity must be known under 0x61. Otherwise the reference would not resolve at all
    // and its type would never be compared.
    plainSa->doEntityIdIs(0x61, demux, true);
    writeCreation(*p.outA(), {"Test::Picky"}, "x", 1, 0x61, 0x65);
    // Travels in the same delivery, right behind the failing record, to show that the rest of the
    // stream is still handled.
    writeCreation(*p.outA(), {"Test::Widget"}, "ok", 1, 0, 0x69);
    p.aToB();
    EXPECT_EQ(demux->failedRecords(), 1u);
    EXPECT_EQ(demux->lastError(), "Entity is the wrong type");
    EXPECT_TRUE(raised.has(42)) << "a caller expecting id 42 recognises it";
    EXPECT_TRUE(raised.has(Kiv::ExceptionKind::attrLogEntity));
    EXPECT_FALSE(demux->orphan(0x65));
    EXPECT_TRUE(demux->orphan(0x69));
}

TEST(StreamAdapter, DeferredFlowResumesWhenTheStreamDrains) {
    Pair p;
    Demuxer::DemuxerIs(p.inA());
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e"));
    // No demuxer is made for B's input in this test, so the records stay there to be read by hand
    // below.
    Kiv::Ptr<Recorder> sa(new Recorder(p.outA(), e.ptr()));
    sa->kivOnInit();
    sa->values = 5;
    // Exactly two int records. After 300 and 301 the queue is at its bound, so the flow stops and
    // keeps 302 as the place to resume.
    p.outA()->capacityIs(2 * (Kiv::Connection::recordOverhead + 4));
    sa->doThis();
    EXPECT_EQ(p.outA()->recordsQueued(), 2u) << "stops when the stream is full";
    ASSERT_TRUE(sa->flowOut());
    EXPECT_EQ(sa->flowOut()->attrId(), 302u);
    // Draining resumes the flow; it completes over several drains.
    std::vector<int> received;
    auto inB = p.inB();
    // With room for two records at a time, the five values leave as two, two and one. The limit on
    // rounds ends the test with a failed comparison, not a hang, if the flow keeps refilling the
    // queue.
    for (int round = 0; round < 5 && p.outA()->queuedBytes(); ++round) {
        p.aToB();
        while (inB->recordReady()) {
            inB->nextRecord();
            received.push_back(inB->nextint());
            inB->recordEnd();
        }
    }
    EXPECT_EQ(received, (std::vector<int>{300, 301, 302, 303, 304}));
    EXPECT_FALSE(sa->flowOut()) << "a completed flow is dropped";
}

TEST(StreamAdapter, ImmediateTransmissionWaitsBehindDeferredChanges) {
    Pair p;
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e"));
    Kiv::Ptr<Recorder> sa(new Recorder(p.outA(), e.ptr()));
    // Nothing is deferred yet, so the caller may write at once; a flow-out is made all the same.
    EXPECT_TRUE(sa->prepareImmediateTransmission(300, false));
    ASSERT_TRUE(sa->flowOut()) << "the framework guarantees a flow-out";
    // With the second argument true the change is deferred even though nothing is waiting, and the
    // flow-out starts at 301.
    EXPECT_FALSE(sa->prepareImmediateTransmission(301, true));
    EXPECT_EQ(sa->flowOut()->attrId(), 301u);
    sa->flowOut()->pendingAbortIs(259);
    EXPECT_TRUE(sa->flowOut()->hasDirtyAttributes());
    EXPECT_FALSE(sa->prepareImmediateTransmission(300, false)) << "would overtake the deferred change";
    // The start moves back from 301 to 300, so the resumed flow covers both refused attributes.
    EXPECT_EQ(sa->flowOut()->attrId(), 300u);
}

TEST(StreamAdapter, RemountLeavesTheOldStreamAndEntityGoneLeavesTheDemuxer) {
    Pair p, q;
    auto demux = Demuxer::DemuxerIs(p.inA());
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e"));
    Kiv::Ptr<Recorder> sa(new Recorder(p.outA(), e.ptr()));
    sa->kivOnInit();
    // Copied before the remount, since the id belongs to the old stream and is needed to look up
    // the old table.
    Kiv::EntityId id = sa->entityId();
    EXPECT_EQ(demux->reactor(id), sa) << "replies from the peer reach the sender's adapter";
    sa->doRemountSelf(q.outA());
    EXPECT_FALSE(demux->reactor(id));
    // With an id neither assigned nor required, a missing one is reported as 0 instead of an
    // exception.
    EXPECT_EQ(e->entityId(p.outA(), false, false, true), 0u);
    EXPECT_TRUE(Kiv::NboAttrLog::isValid(e->entityId(q.outA(), false, true, true)));
    // Remounting on null detaches the adapter: it ends with neither a stream nor an id.
    sa->doRemountSelf(nullptr);
    EXPECT_FALSE(sa->nboAttrLogOut());
    EXPECT_FALSE(sa->entityIdInitialized());
}

TEST(StreamAdapter, SyncModeRecordAndTheManager) {
    Pair p;
    auto demux = Demuxer::DemuxerIs(p.inB());
    bool listed = false;
    // The manager is global and may list demuxers of other streams, so the test looks for its own
    // instead of counting. The comparison binds tighter than |=.
    for (auto const& d : Kiv::globalNboAttrLogDemuxerManager().nboDemuxerIterator()) listed |= d == demux;
    EXPECT_TRUE(listed);
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e"));
    // The base adapter itself is used here, because Recorder overrides attribute handling without
    // calling the base and would only log attribute 135.
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa(new Kiv::Entity::KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, p.outB(), nullptr));
    sa->notifierEntityIs(e.ptr());
    sa->doEntityIdIs(0x21, demux, true);
    writeInt(*p.outA(), 0x21, 135, 2);
    // The failed record must leave the mode set by the one before it, so resync (2) is still
    // expected below.
    writeInt(*p.outA(), 0x21, 135, 9);   // out of range: that record fails
    p.aToB();
    EXPECT_EQ(sa->syncMode(), Kiv::StreamAdapter::SyncMode::resync);
    EXPECT_EQ(demux->failedRecords(), 1u);
    EXPECT_THROW(Kiv::SyncModeInstance(3), Kiv::RangeException);
    Kiv::Ptr<Recorder> child(new Recorder(p.outB(), e.ptr()));
    // Passes the parent's mode on; the child never received a 135 record of its own.
    sa->doFixChildFlags(child.ptr());
    EXPECT_EQ(child->syncMode(), Kiv::StreamAdapter::SyncMode::resync);
}

TEST(StreamAdapter, NotificationBitMaskLeavesTheAdaptersOwnBits) {
    auto m = Kiv::notificationBitMask();
    // Of bits 0 to 28, the four named in the comparison must be clear and the rest set.
    for (unsigned bit = 0; bit < 29; ++bit)
        EXPECT_EQ(m.test(bit), bit != 4 && bit != 6 && bit != 19 && bit != 22) << bit;
}

} // namespace
