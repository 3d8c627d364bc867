/*
 * Replicates a RemoteDiodeConfig over an attribute log stream, in both directions. Outgoing, a
 * change on the sensor reaches the Adapter, which forwards it to the matching handler here, and
 * flowScalar writes the record or updates the attribute's dirty bit in the FlowOut.
 * handleAttrFlowOut later runs the same handlers for the bits still set. Incoming records go
 * through handleAttrDeserialization to the sensor's setters. The position of an id in ownIds is
 * also its dirty bit number, so the table, the bit constants and both switches must change
 * together.
 */
#include <Hardware/TempSensor/RemoteDiodeConfigKivNboAttrLogSa.h>

#include <Kiv/Exception.h>
#include <Kiv/AttrLogFlow.h>
#include <Models/NboAttrLogValues.h>

#include <iterator>
#include <utility>

namespace Hardware::TempSensor {

using Kiv::AttrLogFlow;
using Sa = RemoteDiodeConfig::KivNboAttrLogSa;
using Adapter = RemoteDiodeConfig::KivNboAttrLogSa::KivNboAttrLogSaAdapter_;
using Id = RemoteDiodeConfig::AttrId;

namespace {
// In the order of the dirty bits.
constexpr Kiv::AttributeId ownIds[] = {Id::isNondestructing, Id::offset, Id::truThermEnable, Id::alertDisabled};
} // namespace

// ---- state adapter ----

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<RemoteDiodeConfig> const& sensor, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : KivNboAttrLogSaLifecycle(bits, n, out, channelOwner) {
    // Binds an Adapter to the sensor; from then on the sensor's announcements can arrive at the
    // handlers below.
    notifieeBound<Adapter>(sensor);
}

// Takes up the flow at `from` and offers this type's attributes by their index in ownIds. The
// local Ptr f holds a reference to the flow-out for the whole call.
Kiv::AttributeId Sa::handleAttrFlowOut(Kiv::AttributeId from) {
    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = Kiv::StreamAdapter::flowOut();
    AttrLogFlow::FlowOutHandling handling(*this, static_cast<bool>(f));
    AttrLogFlow::flowOutBegin(*this, f.ptr());
    FlowOut* own = flowOut();
    return AttrLogFlow::flowOwn(*this, from, f.ptr(), ownIds, [&](std::size_t i) {
        // The index doubles as the bit number: index 1 tests bit 1 and sends offset. Clean
        // attributes are skipped, and without a flow-out nothing is sent, but the callback returns
        // true in each case.
        if (own && own->kivDirtyBitSet0().test(static_cast<unsigned>(i))) doNotification(ownIds[i], nullptr);
        return true;
    });
}

void Sa::freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const&) {}

// Writes the record from which a peer can construct the sensor. It carries just the four
// constructor values; offset, truThermEnable and alertDisabled travel as attribute records of
// their own.
void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> out = nboAttrLogOut();
    RemoteDiodeConfig* s = remoteDiodeConfig();
    if (!out || !s) return;
    // References to entities without an id in this stream get one; a record
    // the stream refuses half-way is written again whole.
    AttrLogFlow::writtenWithRetry(*this, [&] {
        // This lambda can run more than once, so it must only read the sensor and leave its state
        // alone.
        AttrLogFlow::creationRecordIs(
            *out, {"Hardware::TempSensor::RemoteDiodeConfig"}, entityId(), [&](Kiv::NboAttrLog::Out& record) {
                // The order is that of the constructor's parameters. Sensor 3 with global id 17
                // writes the bytes 3 and 17, then the configuration and status references.
                record << s->localId() << s->globalId();
                record << AttrLogFlow::referenceId(s->tempSensorEnvConfig().ptr(), out, true)
                       << AttrLogFlow::referenceId(s->tempSensorEnvStatus().ptr(), out, true);
            });
    });
    doThis();
}

// Handles one incoming attribute record. When apply.asked() is true the sensor is left unchanged
// and the local value is sent through the on... handler instead; otherwise the value read is set.
// Without an input from apply, or without a sensor, the record is dropped here.
void Sa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    AttrLogFlow::Apply apply(*this, id, input);
    Kiv::NboAttrLog::In* in = apply.in();
    Kiv::Ptr<RemoteDiodeConfig> s(remoteDiodeConfig());
    if (!in || !s) return;
    switch (id) {
    case Id::isNondestructing: {
        // Read before the choice, here and in the cases below, so that the value is consumed from
        // the stream even when it is not applied.
        bool const v = in->nextbool();
        apply.asked() ? onIsNondestructing() : s->isNondestructingIs(v);
        return;
    }
    case Id::offset: {
        double const v = in->nextdouble();
        apply.asked() ? onOffset() : s->offsetIs(Units::Celsius(v));
        return;
    }
    case Id::truThermEnable: {
        bool const v = in->nextbool();
        apply.asked() ? onTruThermEnable() : s->truThermEnableIs(v);
        return;
    }
    case Id::alertDisabled: {
        bool const v = in->nextbool();
        apply.asked() ? onAlertDisabled() : s->alertDisabledIs(v);
        return;
    }
    // Ids not handled above go to the base class with the original input, not the one obtained
    // from apply.
    default: doBaseKivNboAttrLogSaMsg(id, options, length, input); return;
    }
}

// Turns an attribute id into its handler call, as handleAttrFlowOut needs for its table entries.
// Other ids are ignored.
void Sa::doNotification(Kiv::AttributeId id, void*) {
    switch (id) {
    case Id::isNondestructing: onIsNondestructing(); break;
    case Id::offset: onOffset(); break;
    case Id::truThermEnable: onTruThermEnable(); break;
    case Id::alertDisabled: onAlertDisabled(); break;
    default: break;
    }
}

namespace {
// One scalar handler: `bit` is the attribute's dirty bit, `kind` its record
// kind, `value(out)` writes the value.
template <class Value>
void flowScalar(Sa& sa, RemoteDiodeConfig* s, Kiv::AttributeId id, unsigned bit, AttrLogFlow::RecordKind kind,
                Value&& value) {
    // The callers' value lambdas dereference s unchecked, so this return is what keeps them from
    // running on a null sensor.
    if (!s) return;
    AttrLogFlow::scalarIs(
        sa, id, kind,
        [&sa, bit](bool d) {
            // Looks the flow-out up at each call instead of capturing it. When there is none, the
            // dirty state is simply not recorded.
            if (Sa::FlowOut* f = sa.flowOut()) f->kivDirtyBitSet0().set(bit, d);
        },
        std::forward<Value>(value));
}
using Bits = Sa::FlowOut::KivDirtyBitSet0;
} // namespace

void Sa::onIsNondestructing() {
    RemoteDiodeConfig* s = remoteDiodeConfig();
    flowScalar(*this, s, Id::isNondestructing, Bits::isNondestructingBit, AttrLogFlow::boolRecord,
               [s](Kiv::NboAttrLog::Out& out) { out << s->isNondestructing(); });
}

void Sa::onOffset() {
    RemoteDiodeConfig* s = remoteDiodeConfig();
    // Sent as the bare number: an offset of -1.5 is read back with nextdouble and rebuilt as
    // Units::Celsius(-1.5).
    flowScalar(*this, s, Id::offset, Bits::offsetBit, AttrLogFlow::valueRecord,
               [s](Kiv::NboAttrLog::Out& out) { out << s->offset().value(); });
}

void Sa::onTruThermEnable() {
    RemoteDiodeConfig* s = remoteDiodeConfig();
    flowScalar(*this, s, Id::truThermEnable, Bits::truThermEnableBit, AttrLogFlow::boolRecord,
               [s](Kiv::NboAttrLog::Out& out) { out << s->truThermEnable(); });
}

void Sa::onAlertDisabled() {
    RemoteDiodeConfig* s = remoteDiodeConfig();
    flowScalar(*this, s, Id::alertDisabled, Bits::alertDisabledBit, AttrLogFlow::boolRecord,
               [s](Kiv::NboAttrLog::Out& out) { out << s->alertDisabled(); });
}

// ---- flow-out ----

Sa::FlowOut::FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter,
                     Kiv::ConnectDesc const& desc, bool flag, Kiv::AttributeId start)
    : Kiv::NboAttrLog::FlowOut(out, adapter, desc, flag, start) {
    // Attributes from `start` on begin dirty and are thus due to be sent; lower ids count as done.
    // With start 263, offset (262) begins clean while truThermEnable (263) and alertDisabled (264)
    // begin dirty.
    for (unsigned i = 0; i < std::size(ownIds); ++i) dirty0_.set(i, ownIds[i] >= start);
}

Sa::FlowOut::~FlowOut() = default;

bool Sa::FlowOut::hasDirtyAttributes() const {
    // The base class answers for its own attributes and dirty0_ for the four here; leaving out
    // either would hide pending work.
    return Kiv::NboAttrLog::FlowOut::hasDirtyAttributes() || dirty0_.value() != 0;
}

// ---- adapter notifiee ----

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<RemoteDiodeConfig> const& sensor,
                                                     Kiv::Ptr<KivNboAttrLogSa> const& sa) {
    return Kiv::attrLogSa::newAdapterNotifiee<Adapter>(sensor, sa);
}

Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<RemoteDiodeConfig> const& sensor, KivNboAttrLogSa* sa)
    : Kiv::KivNboAttrLogSaAdapter<KivNboAttrLogSa, RemoteDiodeConfig::NotifieeConst>(sensor, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

void Adapter::onIsNondestructing() {
    // kivRawSa can yield null, in which case the announcement is dropped. The same holds for the
    // three handlers below.
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onIsNondestructing();
}

void Adapter::onOffset() {
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onOffset();
}

void Adapter::onTruThermEnable() {
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onTruThermEnable();
}

void Adapter::onAlertDisabled() {
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onAlertDisabled();
}

} // namespace Hardware::TempSensor
