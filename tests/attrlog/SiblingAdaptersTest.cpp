// The base state adapters of the platform's entities (Fru::Gpo,
// Fru::PciHam, RemoteDiodeConfig, ControllerConfig) over an in-process pair:
// each change's record byte for byte on side A, the same record applied to
// a replica on side B without an echo, fans replaced and resynchronised, and
// the refusals of fan and group ids out of range.
#include <Fru/GpoKivNboAttrLogSa.h>
#include <Fru/PciHamKivNboAttrLogSa.h>
#include <Hardware/FanController/ControllerConfigKivNboAttrLogSa.h>
#include <Hardware/TempSensor/RemoteDiodeConfigKivNboAttrLogSa.h>
#include <Kiv/NboAttrLogDemuxer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Kiv::NboAttrLog::Demuxer;
using Kiv::NboAttrLog::In;
using Kiv::NboAttrLog::Out;
using Bytes = std::vector<std::uint8_t>;
using Hardware::FanController::ControllerConfig;
using Hardware::FanController::FanConfigGroupId;
using Hardware::FanController::FanId;
using Hardware::TempSensor::RemoteDiodeConfig;

// The override does nothing, so the GPO changes only through the setters the tests and adapters
// call.
struct TestGpo : Fru::Gpo {
    using Gpo::Gpo;
    void doMakeImpl() override {}
};

// Option bits of a writing adapter in immediate mode.
Kiv::Kiv_BitSet writing() {
    Kiv::Kiv_BitSet b;
    b.set(26, true);
    return b;
}

// Appends the low n bytes of v, highest first: 0x1002 with n = 2 gives 10 02. Higher bytes are
// dropped, and n must not exceed 8 or the shift would be wider than the value.
void put(Bytes& b, std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One whole record as it goes on the wire.
Bytes record(Kiv::EntityId id, std::int32_t attr, bool f1, std::uint32_t n1, std::uint32_t n2, bool f2,
             Bytes const& payload) {
    // Put together by hand, without the output stream, so a mistake shared by writing and reading
    // would still show as a difference in bytes.
    Bytes b;
    put(b, id, 8);
    // A negative attribute goes out in two's complement: -258 becomes FF FF FE FE.
    put(b, static_cast<std::uint32_t>(attr), 4);
    put(b, f1, 1);
    put(b, n1, 4);
    put(b, n2, 4);
    put(b, f2, 1);
    put(b, payload.size(), 4);
    // The opening token; the 3 below closes the record. Neither is counted in the length written
    // just before.
    b.push_back(1);
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(3);
    return b;
}

// A four-byte count and then the characters, without the terminating zero: "cpu" takes 7 bytes.
Bytes str(char const* s) {
    Bytes b;
    put(b, std::strlen(s), 4);
    b.insert(b.end(), s, s + std::strlen(s));
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (Bytes const& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes num(std::uint64_t v, unsigned n) {
    Bytes b;
    put(b, v, n);
    return b;
}

// Side A sends, side B holds the replica; both inputs have demuxers.
struct Pair {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    Kiv::Ptr<Demuxer> demuxA, demuxB;
    Pair() {
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        outB()->sideIs(1);
        demuxA = Demuxer::DemuxerIs(Kiv::dynamicPtrCast<In>(a->in()));
        demuxB = Demuxer::DemuxerIs(Kiv::dynamicPtrCast<In>(b->in()));
    }
    Kiv::Ptr<Out> outA() const { return Kiv::dynamicPtrCast<Out>(a->out()); }
    Kiv::Ptr<Out> outB() const { return Kiv::dynamicPtrCast<Out>(b->out()); }
    // A replica that merely applies what it receives queues nothing, so anything above 0 after a
    // delivery is an echo.
    std::size_t pendingB() const { return outB()->pendingBytes().second; }
    // Hand raw bytes to B as if A had sent them, and let B's demuxer route them.
    void toB(Bytes const& bytes) {
        b->in()->bytesArrived(bytes.data(), bytes.size());
        demuxB->dispatch();
    }
    // Sends what A queued to B.
    Bytes sendA() {
        auto [data, size] = outA()->pendingBytes();
        // Copied before bytesSent(), which gives the queue's bytes up; the pointer must not be
        // used after that. The copy is then delivered and also returned for comparison.
        Bytes sent(data, data + size);
        outA()->bytesSent(size);
        toB(sent);
        return sent;
    }
};

// An adapter on each side for one entity and its replica, the replica's
// bound to the id the sender gave.
template <class Sa, class E>
std::pair<Kiv::Ptr<Sa>, Kiv::Ptr<Sa>> adapters(Pair& p, Kiv::Ptr<E> const& e, Kiv::Ptr<E> const& replica) {
    auto sa = Sa::KivNboAttrLogSaIs(writing(), e, 1, p.outA(), nullptr);
    // Must come before the replica is bound, because it gives the sender the id used there. The
    // replica's adapter does not run kivOnInit(), so it takes no id of its own.
    sa->kivOnInit();
    auto ra = Sa::KivNboAttrLogSaIs(writing(), replica, 1, p.outB(), nullptr);
    ra->doEntityIdIs(sa->entityId(), p.demuxB, true);
    return {sa, ra};
}

TEST(GpoAdapter, ActiveTypeIsAnEnumerationRecordAppliedOnTheReplica) {
    Pair p;
    Kiv::Ptr<TestGpo> gpo(new TestGpo("fan0")), replica(new TestGpo("fan0"));
    auto [sa, ra] = adapters<Fru::Gpo::KivNboAttrLogSa>(p, gpo, replica);
    ASSERT_TRUE(Kiv::NboAttrLog::isValid(sa->entityId()));

    gpo->activeTypeIs(Fru::activeInverted);
    // The enumeration travels as a four-byte number, here 1 for activeInverted.
    EXPECT_EQ(p.sendA(), record(sa->entityId(), 259, true, 0, 0, false, num(1, 4)));
    EXPECT_EQ(replica->activeType(), Fru::activeInverted);
    EXPECT_EQ(p.pendingB(), 0u) << "the replica echoed the change";

    // A number out of range is counted and kept raw.
    p.toB(record(sa->entityId(), 259, true, 0, 0, false, num(7, 4)));
    EXPECT_EQ(p.demuxB->unknownEnums(), 1u);
    EXPECT_EQ(static_cast<unsigned>(replica->activeType()), 7u);
}

// A full flow right after kivOnInit starts over the clean flow-out that made
// (one the adapter alone holds), and must still send every own attribute,
// as it does again once that flow-out is gone.
TEST(GpoAdapter, AFullFlowAfterInitSendsEveryAttribute) {
    Pair p;
    Kiv::Ptr<TestGpo> gpo(new TestGpo("fan0"));
    // Changed before the adapter exists, so no immediate record is queued and only the full flow
    // can carry the value.
    gpo->activeTypeIs(Fru::activeInverted);
    auto sa = Fru::Gpo::KivNboAttrLogSa::KivNboAttrLogSaIs(writing(), gpo, 1, p.outA(), nullptr);
    sa->kivOnInit();
    ASSERT_NE(sa->flowOut(), nullptr);
    Bytes const all = cat({record(sa->entityId(), 6, false, 1, 0, false, num(0, 1)),
                           record(sa->entityId(), 259, true, 0, 0, false, num(1, 4))});
    // The first pass runs over the flow-out left by kivOnInit(), the second without one. Both must
    // send attribute 6 and then 259, although nothing is marked dirty.
    for (int pass = 0; pass < 2; ++pass) {
        sa->doThis();
        EXPECT_EQ(p.sendA(), all) << "pass " << pass;
        EXPECT_EQ(sa->flowOut(), nullptr) << "a completed flow is dropped";
    }
}

TEST(GpoAdapter, ADerivedAdapterThatUnregistersTheBaseNotifieeLeavesTheChangeToItself) {
    Pair p;
    Kiv::Ptr<TestGpo> gpo(new TestGpo("fan0"));
    auto sa = Fru::Gpo::KivNboAttrLogSa::KivNboAttrLogSaIs(writing(), gpo, 1, p.outA(), nullptr);
    sa->kivOnInit();
    ASSERT_TRUE(sa->kivAdapterNotifiee()->isRegisteredNotifiee());
    // From here the base no longer reacts to changes of the GPO, so the setter below must leave
    // the queue empty.
    sa->kivAdapterNotifiee()->isRegisteredNotifieeIs(false);
    gpo->activeTypeIs(Fru::activeInverted);
    EXPECT_EQ(p.outA()->pendingBytes().second, 0u);
    // Deactivating and activating keeps it unregistered.
    sa->hasNotificationActiveIs(false);
    sa->hasNotificationActiveIs(true);
    EXPECT_FALSE(sa->kivAdapterNotifiee()->isRegisteredNotifiee());
}

TEST(GpoAdapter, DestroyingTheAdapterLeavesNoNotifieeOnTheGpo) {
    Pair p;
    Kiv::Ptr<TestGpo> gpo(new TestGpo("fan0"));
    auto sa = Fru::Gpo::KivNboAttrLogSa::KivNboAttrLogSaIs(writing(), gpo, 1, p.outA(), nullptr);
    // The notifiee is registered on construction already; kivOnInit() is not called here.
    EXPECT_EQ(gpo->kivNotifieeList().count(), 1u);
    EXPECT_EQ(gpo->references(), 1u) << "the adapter notifiee holds the GPO";
    // Drops the last reference to the adapter. A notifiee left on the list would be called at the
    // next change with no adapter behind it.
    sa = nullptr;
    EXPECT_EQ(gpo->kivNotifieeList().count(), 0u);
}

TEST(RemoteDiodeConfigAdapter, EachSettableAttributeIsWrittenAndApplied) {
    // One settable attribute: its header fields and payload as expected on the wire, the setter to
    // call on the sender, and the check to make on the replica.
    struct Case {
        char const* what;
        std::int32_t attr;
        bool firstFlag;
        std::uint32_t firstNumber;
        Bytes payload;
        std::function<void(RemoteDiodeConfig&)> change;
        std::function<bool(RemoteDiodeConfig const&)> applied;
    };
    std::uint64_t minusOneHalf;
    double const d = -1.5;
    // The wire carries the bits of the double, so they are copied unchanged into an integer; a
    // cast would convert -1.5 to a whole number.
    std::memcpy(&minusOneHalf, &d, sizeof d);
    Case const cases[] = {
        {"offset", 262, true, 0, num(minusOneHalf, 8), [](RemoteDiodeConfig& s) { s.offsetIs(Units::Celsius(-1.5)); },
         [](RemoteDiodeConfig const& s) { return s.offset() == Units::Celsius(-1.5); }},
        {"truThermEnable", 263, false, 1, num(1, 1), [](RemoteDiodeConfig& s) { s.truThermEnableIs(true); },
         [](RemoteDiodeConfig const& s) { return s.truThermEnable(); }},
        {"alertDisabled", 264, false, 1, num(1, 1), [](RemoteDiodeConfig& s) { s.alertDisabledIs(true); },
         [](RemoteDiodeConfig const& s) { return s.alertDisabled(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pair for each case, so records and ids of one attribute cannot reach the
        // comparison of the next.
        Pair p;
        Kiv::Ptr<RemoteDiodeConfig> s(new RemoteDiodeConfig(Hardware::SensorId(3), Hardware::SensorId(17), nullptr, nullptr));
        Kiv::Ptr<RemoteDiodeConfig> r(new RemoteDiodeConfig(Hardware::SensorId(3), Hardware::SensorId(17), nullptr, nullptr));
        auto [sa, ra] = adapters<RemoteDiodeConfig::KivNboAttrLogSa>(p, s, r);
        c.change(*s);
        // sendA() also delivers, so it has to run before the replica is examined.
        EXPECT_EQ(p.sendA(), record(sa->entityId(), c.attr, c.firstFlag, c.firstNumber, 0, false, c.payload));
        EXPECT_TRUE(c.applied(*r));
        EXPECT_EQ(p.pendingB(), 0u) << "the replica echoed the change";
    }
}

TEST(RemoteDiodeConfigAdapter, ScheduledModeWithoutRoomDefersUntilTheFlowRuns) {
    Pair p;
    Kiv::Ptr<RemoteDiodeConfig> s(new RemoteDiodeConfig(Hardware::SensorId(3), Hardware::SensorId(17), nullptr, nullptr));
    Kiv::Kiv_BitSet bits = writing();
    // Adds scheduled mode to the writing bits; a change that finds no room is then kept for the
    // flow.
    bits.set(20, true);
    auto sa = RemoteDiodeConfig::KivNboAttrLogSa::KivNboAttrLogSaIs(bits, s, 1, p.outA(), nullptr);
    sa->kivOnInit();
    // With a bound of 0 even an empty queue is full.
    p.outA()->capacityIs(0);
    s->alertDisabledIs(true);
    EXPECT_EQ(p.outA()->pendingBytes().second, 0u);
    ASSERT_NE(sa->flowOut(), nullptr);
    // Attribute 264 is tracked by bit 3. The change is remembered as a mark only; its value is
    // read when the flow writes the record.
    EXPECT_TRUE(sa->flowOut()->kivDirtyBitSet0().test(3));
    p.outA()->capacityIs(1024);
    // Called directly and not through doThis(), which drops a completed flow-out; the test still
    // wants to see that its marks were cleared.
    EXPECT_EQ(sa->handleAttrFlowOut(264), 0u);
    EXPECT_EQ(p.sendA(), record(sa->entityId(), 264, false, 1, 0, false, num(1, 1)));
    EXPECT_FALSE(sa->flowOut()->hasDirtyAttributes());
}

// The two trailing 8-byte zeros are the entity references, null in these tests. For "cpu" the
// payload is 7 + 1 + 1 + 4 + 1 + 8 + 8 = 30 bytes.
Bytes fanRecord(Kiv::EntityId id, char const* name, unsigned fan, unsigned group, unsigned pwm, unsigned pulses) {
    return record(id, 258, true, 0, 151, false,
                  cat({str(name), num(fan, 1), num(group, 1), num(pwm, 4), num(pulses, 1), num(0, 8), num(0, 8)}));
}

TEST(ControllerConfigAdapter, FansAreCreatedReplacedAndDeletedOnTheReplica) {
    Pair p;
    Kiv::Ptr<ControllerConfig> c(new ControllerConfig("fans")), r(new ControllerConfig("fans"));
    auto [sa, ra] = adapters<ControllerConfig::KivNboAttrLogSa>(p, c, r);
    Kiv::EntityId const id = sa->entityId();

    c->fanConfigIs("cpu", FanId(4), FanConfigGroupId(2), 25000, 2, nullptr, nullptr);
    EXPECT_EQ(p.sendA(), fanRecord(id, "cpu", 4, 2, 25000, 2));
    ASSERT_TRUE(r->fanConfig(FanId(4)));
    EXPECT_EQ(r->fanConfig(FanId(4))->groupId(), FanConfigGroupId(2));
    EXPECT_EQ(r->fanConfig(FanId(4))->pwmFrequency(), 25000u);
    EXPECT_EQ(p.pendingB(), 0u) << "the replica echoed the fan";

    // The same id with other values replaces the replica's fan.
    p.toB(fanRecord(id, "cpu", 4, 3, 30000, 2));
    ASSERT_TRUE(r->fanConfig(FanId(4)));
    EXPECT_EQ(r->fanConfig(FanId(4))->groupId(), FanConfigGroupId(3));

    c->fanConfigDel(FanId(4));
    // A deletion uses the negated attribute, and its payload is just the key, one byte for the fan
    // id.
    EXPECT_EQ(p.sendA(), record(id, -258, true, 0, 0, false, num(4, 1)));
    EXPECT_FALSE(r->fanConfig(FanId(4)));
}

TEST(ControllerConfigAdapter, FanAndGroupIdsOutOfRangeAreRefused) {
    struct Case {
        unsigned fan, group;
        char const* error;
    } const cases[] = {
        {33, 1, "FanId::value < FanId::min or > FanId::max not allowed"},
        {1, 17, "FanConfigGroupId::value < FanConfigGroupId::min or > FanConfigGroupId::max not allowed"},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.error);
        Pair p;
        Kiv::Ptr<ControllerConfig> c(new ControllerConfig("fans")), r(new ControllerConfig("fans"));
        auto [sa, ra] = adapters<ControllerConfig::KivNboAttrLogSa>(p, c, r);
        p.toB(fanRecord(sa->entityId(), "x", k.fan, k.group, 1, 1));
        EXPECT_EQ(p.demuxB->failedRecords(), 1u);
        EXPECT_EQ(p.demuxB->lastError(), Kiv::String8(k.error));
        // The ids are checked before anything is created, so a refused record leaves no fan
        // behind.
        EXPECT_EQ(r->fanConfigs(), 0u);
    }
    // A deletion keyed by a fan id out of range too.
    Pair p;
    Kiv::Ptr<ControllerConfig> c(new ControllerConfig("fans")), r(new ControllerConfig("fans"));
    auto [sa, ra] = adapters<ControllerConfig::KivNboAttrLogSa>(p, c, r);
    // The key is checked even though no such fan exists: an id out of range is an error, not a
    // deletion without effect.
    p.toB(record(sa->entityId(), -258, true, 0, 0, false, num(40, 1)));
    EXPECT_EQ(p.demuxB->lastError(), Kiv::String8("FanId::value < FanId::min or > FanId::max not allowed"));
}

TEST(ControllerConfigAdapter, AResyncDeletesTheFansThePeerDidNotRepeat) {
    Pair p;
    Kiv::Ptr<ControllerConfig> c(new ControllerConfig("fans")), r(new ControllerConfig("fans"));
    auto [sa, ra] = adapters<ControllerConfig::KivNboAttrLogSa>(p, c, r);
    // The replica holds 1, 2 and 3 but the sender only 1 and 3, so fan 2 is the one the resync has
    // to remove.
    for (unsigned v : {1u, 2u, 3u}) r->fanConfigIs("f", FanId(v), FanConfigGroupId(0), 1, 1, nullptr, nullptr);
    for (unsigned v : {1u, 3u}) c->fanConfigIs("f", FanId(v), FanConfigGroupId(0), 1, 1, nullptr, nullptr);
    p.sendA();
    // Ordinary fan records add or replace and never remove, so fan 2 is still there.
    ASSERT_EQ(r->fanConfigs(), 3u);
    // Discarded unsent; otherwise they would be mistaken for an echo at the end.
    p.outB()->bytesSent(p.pendingB());   // the replica's own three fans

    sa->doThis();   // everything again: 6, then the fans between markers
    Bytes const sent = p.sendA();
    Kiv::EntityId const id = sa->entityId();
    // The marker's payload is three four-byte numbers: the attribute, the type (0 start, 2 commit)
    // and a count.
    Bytes const marker0 = record(id, 137, false, 0, 0, false, cat({num(258, 4), num(0, 4), num(0, 4)}));
    Bytes const marker2 = record(id, 137, false, 0, 0, false, cat({num(258, 4), num(2, 4), num(0, 4)}));
    EXPECT_EQ(sent, cat({record(id, 6, false, 1, 0, false, num(0, 1)), marker0, fanRecord(id, "f", 1, 0, 1, 1),
                         fanRecord(id, "f", 3, 0, 1, 1), marker2}));
    EXPECT_TRUE(r->fanConfig(FanId(1)));
    // The replica can drop this fan only at the commit: until then, fan 2 might still have
    // followed.
    EXPECT_FALSE(r->fanConfig(FanId(2)));
    EXPECT_TRUE(r->fanConfig(FanId(3)));
    EXPECT_EQ(p.pendingB(), 0u) << "the replica echoed the resync";
}

TEST(ControllerConfigAdapter, AFullStreamBookmarksTheNextFanAndTheFlowResumesThere) {
    Pair p;
    Kiv::Ptr<ControllerConfig> c(new ControllerConfig("fans"));
    auto sa = ControllerConfig::KivNboAttrLogSa::KivNboAttrLogSaIs(writing(), c, 1, p.outA(), nullptr);
    sa->kivOnInit();
    for (unsigned v : {5u, 6u, 7u}) c->fanConfigIs("f", FanId(v), FanConfigGroupId(0), 1, 1, nullptr, nullptr);
    // Throws away the records the three changes sent at once, so the flow starts on an empty
    // queue.
    p.outA()->bytesSent(p.outA()->pendingBytes().second);
    // The queue takes a record whole whenever it still has room, so one record fills it and the
    // flow stops after each.
    p.outA()->capacityIs(1);   // full after one record
    // A resync from 258: the collection starts dirty.
    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = sa->flowOutIs(p.outA(), {}, false, 258);
    sa->flowOutSet(f);
    // Returns 258 itself, not the next attribute, because the collection is unfinished; the
    // bookmark tells which fan comes next.
    EXPECT_EQ(sa->handleAttrFlowOut(258), 258u);
    ASSERT_NE(f->bookmark(), nullptr);
    // The bookmark carries no type of its own; for this attribute it points to a fan id, the
    // collection's key.
    EXPECT_EQ(*static_cast<FanId*>(f->bookmark()), FanId(6));
    p.outA()->bytesSent(p.outA()->pendingBytes().second);
    p.outA()->capacityIs(1024);
    EXPECT_EQ(sa->handleAttrFlowOut(258), 0u);
    Kiv::EntityId const id = sa->entityId();
    Bytes const marker2 = record(id, 137, false, 0, 0, false, cat({num(258, 4), num(2, 4), num(0, 4)}));
    auto [data, size] = p.outA()->pendingBytes();
    // Fans 6 and 7 and the commit follow. The start marker is not sent again, as the transaction
    // is still the same one.
    EXPECT_EQ(Bytes(data, data + size), cat({fanRecord(id, "f", 6, 0, 1, 1), fanRecord(id, "f", 7, 0, 1, 1), marker2}));
    EXPECT_EQ(f->bookmark(), nullptr);
}

TEST(PciHamAdapter, AnOrphanWindowIsMadeAgainFromItsCreationRecord) {
    Pair p;
    // Name and device name differ, as do the numbers, so arguments read in the wrong order would
    // show up below.
    Kiv::Ptr<Fru::PciHam> ham(new Fru::PciHam("sb820", 0x10, 4096, "/res0", "sb820dev", "/sys/dev",
                                              Inventory::PciAddress(1, 2, 3, 4), Inventory::PciId(0x1002, 0x4385), true));
    Kiv::Ptr<Fru::PciHam> made;
    p.demuxB->orphanFactoryIs("Fru::PciHam",
        {[&](Kiv::Ptr<In> const& in, Kiv::Kiv_BitSet, unsigned, Kiv::PtrInterface*) {
             // Keeps the window in the test's variable as well, with its own type, so the fields
             // can be compared after delivery.
             made = Fru::PciHam::KivNboAttrLogSa::readPciHam(*in);
             return Kiv::Ptr<Kiv::Entity>(made);
         },
         [](Kiv::Ptr<Kiv::Entity> const& e, Kiv::Kiv_BitSet bits, unsigned n, Kiv::Ptr<Out> const& out,
            Kiv::PtrInterface* owner) {
             return Kiv::Ptr<Kiv::StreamAdapter>(Fru::PciHam::KivNboAttrLogSa::KivNboAttrLogSaIs(
                 bits, Kiv::dynamicPtrCast<Fru::PciHam>(e), n, out, owner));
         }});
    auto sa = Fru::PciHam::KivNboAttrLogSa::KivNboAttrLogSaIs(writing(), ham, 1, p.outA(), nullptr);
    // Sends the creation record without kivOnInit(); the window's id is part of that record and is
    // looked up among the orphans at the end.
    sa->kivInstantiateSerialize();
    p.sendA();
    ASSERT_TRUE(made);
    EXPECT_EQ(p.demuxB->failedRecords(), 0u) << p.demuxB->lastError().str();
    EXPECT_EQ(made->name(), Kiv::Name("sb820"));
    EXPECT_EQ(made->offset(), 0x10u);
    EXPECT_EQ(made->size(), 4096u);
    EXPECT_EQ(made->filename(), Kiv::String8("/res0"));
    EXPECT_EQ(made->deviceName(), Kiv::Name("sb820dev"));
    EXPECT_EQ(made->pciDeviceStatusDirName(), Kiv::String8("/sys/dev"));
    EXPECT_EQ(made->address(), Inventory::PciAddress(1, 2, 3, 4));
    EXPECT_EQ(made->pciId(), Inventory::PciId(0x1002, 0x4385));
    EXPECT_TRUE(made->terminateOnHardwareRemoval());
    EXPECT_EQ(p.demuxB->orphan(sa->entityId()), made);
}

} // namespace

// A window announces nothing, yet its adapters keep it bound on their
// streams: when it goes, each leaves its stream and forgets it. (A record
// for its id reached the destroyed window before: a window replaced twice
// on a replica, found by the attribute-log fuzzer.)
TEST(PciHamAdapter, AWindowThatGoesLeavesEveryStreamItWasBoundOn) {
    // Makes a new window each time with the same values, so sender and replica agree without being
    // the same object.
    auto window = [] {
        return Kiv::Ptr<Fru::PciHam>(new Fru::PciHam("sb820", 0, 4096, "/res0", "sb820", "/sys/dev",
                                                     Inventory::PciAddress(0, 0, 0x14, 0),
                                                     Inventory::PciId(0x1002, 0x4385), false));
    };
    Pair p;
    Kiv::Ptr<Fru::PciHam> ham = window(), replica = window();
    auto [sa, ra] = adapters<Fru::PciHam::KivNboAttrLogSa>(p, ham, replica);
    Kiv::EntityId const id = sa->entityId();
    ASSERT_EQ(p.demuxB->entity(id), replica);
    // Drops the last reference: neither the adapters nor the demuxer may keep the window alive.
    replica = nullptr;
    EXPECT_EQ(p.demuxB->entity(id), nullptr);
    // The adapter outlives its window here, so it must have let go of the pointer by itself.
    EXPECT_EQ(ra->kivNotifierEntity(), nullptr);
    ham = nullptr;
    EXPECT_EQ(sa->kivNotifierEntity(), nullptr);

    // An adapter that goes first leaves nothing on the window for later.
    Kiv::Ptr<Fru::PciHam> kept = window();
    auto gone = Fru::PciHam::KivNboAttrLogSa::KivNboAttrLogSaIs(writing(), kept, 1, p.outA(), nullptr);
    gone->kivOnInit();
    // The adapter goes before the window on purpose; the window's end on the next line must find
    // nothing left to notify.
    gone = nullptr;
    kept = nullptr;   // under ASan: no call on the adapter that went
}
