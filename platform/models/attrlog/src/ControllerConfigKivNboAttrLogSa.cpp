/*
 * Carries a controller's isNondestructing flag and its fans between the entity and one
 * attribute-log stream, in both directions. A local change reaches the notifiee, which calls the
 * state adapter's handler; the handler writes a record or marks a dirty bit in the flow-out, and
 * handleAttrFlowOut later works through those bits. Incoming records are applied to the controller
 * through its setters. A resync of the fans is framed by transaction markers: unconfirmed_
 * collects the fans held at the begin, applyFan strikes out those that arrive, and the commit
 * deletes the rest.
 */
#include <Hardware/FanController/ControllerConfigKivNboAttrLogSa.h>

#include <Kiv/Exception.h>
#include <Kiv/AttrLogFlow.h>

#include <iterator>
#include <utility>

namespace Hardware::FanController {

using Kiv::AttrLogFlow;
using Sa = ControllerConfig::KivNboAttrLogSa;
using Adapter = ControllerConfig::KivNboAttrLogSa::KivNboAttrLogSaAdapter_;
using Id = ControllerConfig::AttrId;

namespace {
// In the order of the dirty bits.
constexpr Kiv::AttributeId ownIds[] = {Id::isNondestructing, Id::fanConfig};
// The shift is done in 64 bits because fan ids go up to 32: fanBit(32) is 0x100000000, one bit
// more than a 32-bit word holds.
constexpr std::uint64_t fanBit(unsigned v) { return std::uint64_t{1} << v; }
} // namespace

// ---- state adapter ----

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<ControllerConfig> const& controller, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : KivNboAttrLogSaLifecycle(bits, n, out, channelOwner) {
    notifieeBound<Adapter>(controller);
}

Sa::KivNboAttrLogSa(Kiv::attrLogSa::RoutedByDerived, Kiv_BitSet bits, Kiv::Ptr<ControllerConfig> const& controller, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : KivNboAttrLogSaLifecycle(bits, n, out, channelOwner) {
    notifieeRouted<Adapter>(controller);
}

// The lambda gets an index into ownIds, which is also the dirty bit's number, so the two orders
// must stay the same. It returns true when that attribute needs nothing more and false when the
// collection is unfinished. Without a flow-out of this class there are no dirty bits, and nothing
// of its own is sent.
Kiv::AttributeId Sa::handleAttrFlowOut(Kiv::AttributeId from) {
    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = Kiv::StreamAdapter::flowOut();
    AttrLogFlow::FlowOutHandling handling(*this, static_cast<bool>(f));
    AttrLogFlow::flowOutBegin(*this, f.ptr());
    FlowOut* own = flowOut();
    return AttrLogFlow::flowOwn(*this, from, f.ptr(), ownIds, [&](std::size_t i) {
        if (!own || !own->kivDirtyBitSet0().test(static_cast<unsigned>(i))) return true;
        if (i == FlowOut::KivDirtyBitSet0::isNondestructingBit) {
            onIsNondestructing();
            return true;
        }
        // A collection counts as dirty until it has been sent whole.
        bool const whole = kivHandleFanConfigSerializeColl();
        // Set after the collection returns, because the handler for a single fan can write this
        // same bit on the way.
        own->kivDirtyBitSet0().kivIsFanConfigDirtyIs(!whole);
        return whole;
    });
}

void Sa::freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) {
    // The bookmark of an unfinished fanConfig flow is a FanId cell.
    if (!flowOut || flowOut->attrId() != Id::fanConfig || !flowOut->bookmark()) return;
    // The cell is allocated at the end of kivHandleFanConfigSerializeColl and freed either there
    // on resuming or here. Clearing the bookmark afterwards keeps a second call from deleting it
    // again.
    delete static_cast<FanId*>(flowOut->bookmark());
    flowOut->bookmarkIs(nullptr);
}

void Sa::kivInstantiateSerialize() {
    Kiv::Entity::KivNboAttrLogSa::kivInstantiateSerialize();
    // An orphan's creation sent everything (doThis); a child's is its
    // parent's record, so the fans follow here.
    if (ControllerConfig* c = controllerConfig(); c && c->parentRaw()) kivHandleFanConfigSerializeColl();
}

// The creation record goes out before doThis(), since the attribute records that follow refer to
// the entity by the id this record introduces. Without a stream or a controller neither step runs.
void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> out = nboAttrLogOut();
    ControllerConfig* c = controllerConfig();
    if (!out || !c) return;
    AttrLogFlow::creationRecordIs(*out, {"Hardware::FanController::ControllerConfig"}, entityId(),
                                  [&](Kiv::NboAttrLog::Out& record) {
                                      record << Kiv::String8(c->name());
                                  });
    doThis();
}

// Reads one fan record and applies it, or answers it when `asked`. The fields must be read in the
// order in which kivHandleFanConfigSerializeSing writes them. The caller has already checked that
// the controller exists.
void Sa::applyFan(Kiv::NboAttrLog::In& in, bool asked) {
    Kiv::String8 name = in.nextString();
    // Validated as they arrive: the value types refuse ids out of range.
    FanId const id(in.nextU8());
    FanConfigGroupId const groupId(in.nextU8());
    unsigned int const pwmFrequency = in.nextU32();
    unsigned char const pulses = in.nextU8();
    auto envConfig = in.nextEntity<Environment::Cooling::FanConfig>();
    if (msgChannelEntry()) msgChannelEntry()->modeIs(1);
    auto envStatus = in.nextEntity<Environment::Cooling::FanStatus>();
    if (msgChannelEntry()) msgChannelEntry()->modeIs(1);
    // When asked, the received values are dropped and only the id is used: onFanConfig replies
    // with the fan held here, or with a deletion record if there is none.
    if (asked) {
        onFanConfig(id);
        return;
    }
    Kiv::Ptr<ControllerConfig> c(controllerConfig());
    // Struck out before the fan is applied, so the commit won't delete a fan the peer has
    // repeated.
    unconfirmed_ &= ~fanBit(id.value());
    bool const active = AttrLogFlow::bit(*this, AttrLogFlow::activeBit);
    try {
        c->fanConfigIs(name, id, groupId, pwmFrequency, pulses, envConfig, envStatus);
    } catch (Kiv::NameInUseException const&) {
        // The peer's fan replaces ours.
        c->fanConfigDel(id);
        // The active bit was read before the first attempt and is put back after the deletion, so
        // the second fanConfigIs starts with the same bit as the first.
        AttrLogFlow::bitIs(*this, AttrLogFlow::activeBit, active);
        c->fanConfigIs(name, id, groupId, pwmFrequency, pulses, envConfig, envStatus);
    }
}

void Sa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    AttrLogFlow::Apply apply(*this, id, input);
    Kiv::NboAttrLog::In* in = apply.in();
    Kiv::Ptr<ControllerConfig> c(controllerConfig());
    if (!in || !c) return;
    // The switch is on the signed value, so that 258 (a fan) and -258 (a fan gone) are separate
    // cases.
    switch (static_cast<std::int32_t>(id)) {
    case static_cast<std::int32_t>(Id::isNondestructing): {
        bool const v = in->nextbool();
        apply.asked() ? onIsNondestructing() : c->isNondestructingIs(v);
        return;
    }
    case static_cast<std::int32_t>(Id::fanConfig): applyFan(*in, apply.asked()); return;
    case -static_cast<std::int32_t>(Id::fanConfig): {
        FanId const fan(in->nextU8());
        if (apply.asked())
            onFanConfig(fan);
        else
            c->fanConfigDel(fan);
        return;
    }
    default: doBaseKivNboAttrLogSaMsg(id, options, length, input); return;
    }
}

// Brackets a resync of the fans; the base class gets the transaction afterwards, whatever its id.
// With fans 1, 3 and 7 held at the begin and only 1 and 7 repeated, bit 3 is left and the commit
// deletes fan 3. A commit without a begin finds no bits and deletes nothing.
void Sa::handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) {
    if (id == Id::fanConfig) {
        if (Kiv::Ptr<Kiv::NboAttrLog::Demuxer> d = streamDemuxer()) {
            Kiv::Ptr<Kiv::NboAttrLog::FlowIn> f = d->flowIn(entityId());
            if (!f && !AttrLogFlow::bit(*this, AttrLogFlow::offBit) && type == AttrTransactionType::begin) {
                f = d->flowInIs(entityId());
                f->aidIs(id);
            } else if (f && type == AttrTransactionType::commit && f->aid() == id) {
                // Deletions at the commit are the peer's: not sent back.
                f->handlingTransactionIs(true);
            }
        }
        Kiv::Ptr<ControllerConfig> c(controllerConfig());
        if (c && type == AttrTransactionType::begin) {
            // Starts from zero, so leftovers of a resync that never reached its commit don't count
            // in this one.
            unconfirmed_ = 0;
            for (unsigned v = FanId::min; v <= FanId::max; ++v)
                if (c->fanConfig(FanId(v))) unconfirmed_ |= fanBit(v);
        } else if (c && type == AttrTransactionType::commit) {
            // Copied and cleared before the first deletion, so the member is already reset if
            // fanConfigDel throws or leads back into this adapter.
            std::uint64_t const gone = unconfirmed_;
            unconfirmed_ = 0;
            for (unsigned v = FanId::min; v <= FanId::max; ++v)
                if (gone & fanBit(v)) c->fanConfigDel(FanId(v));
        } else {
            // Another transaction type, or no controller, forgets the set, so that a later commit
            // deletes nothing on the strength of it.
            unconfirmed_ = 0;
        }
    }
    Kiv::Entity::KivNboAttrLogSa::handleAttrTransaction(id, type, n);
}

// Both signs of the fan id lead to the same handler, which finds out for itself whether the fan
// still exists. `key` must point to a FanId.
void Sa::doNotification(Kiv::AttributeId id, void* key) {
    if (id == Id::isNondestructing) {
        onIsNondestructing();
    } else if ((id == Id::fanConfig || static_cast<std::int32_t>(id) == -static_cast<std::int32_t>(Id::fanConfig)) &&
               key) {
        onFanConfig(*static_cast<FanId const*>(key));
    }
}

// The value is read from the controller when the record is written, and deferring stores just a
// dirty bit. Several changes while deferred therefore end in one record with the latest value.
void Sa::onIsNondestructing() {
    ControllerConfig* c = controllerConfig();
    if (!c) return;
    AttrLogFlow::scalarIs(
        *this, Id::isNondestructing, AttrLogFlow::boolRecord,
        [this](bool d) {
            if (FlowOut* f = flowOut()) f->kivDirtyBitSet0().kivIsIsNondestructingDirtyIs(d);
        },
        [c](Kiv::NboAttrLog::Out& out) { out << c->isNondestructing(); });
}

// Looks the fan up now instead of being told what happened: a fan that is found gives a creation
// record, none gives a deletion record.
void Sa::onFanConfig(FanId id) {
    ControllerConfig* c = controllerConfig();
    if (!c) return;
    kivHandleFanConfigSerializeSing(id, c->fanConfig(id));
}

void Sa::kivHandleFanConfigSerializeSing(FanId id, Kiv::Ptr<Fan> const& fan) {
    AttrLogFlow::handle(
        *this, Id::fanConfig, nullptr,
        // Deferred, the whole collection is sent again later.
        [this](bool d) {
            if (FlowOut* f = flowOut()) f->kivDirtyBitSet0().kivIsFanConfigDirtyIs(d);
        },
        [&](Kiv::NboAttrLog::Out& out) {
            Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream = nboAttrLogOut();
            if (!fan) {
                AttrLogFlow::headerIs(out, entityId(), -static_cast<std::int32_t>(Id::fanConfig),
                                      AttrLogFlow::valueRecord);
                out.u8Is(id.value());
                AttrLogFlow::closeIs(out);
                return;
            }
            AttrLogFlow::headerIs(out, entityId(), Id::fanConfig, AttrLogFlow::memberRecord);
            out << Kiv::String8(fan->name());
            out.u8Is(fan->fanId().value());
            out.u8Is(fan->groupId().value());
            out << fan->pwmFrequency();
            out.u8Is(fan->pulsesPerRevolution());
            out << AttrLogFlow::referenceId(fan->fanEnvConfig().ptr(), stream, true)
                << AttrLogFlow::referenceId(fan->fanEnvStatus().ptr(), stream, true);
            AttrLogFlow::closeIs(out);
        },
        true);
}

// Returns false while the collection is still owed, which keeps its dirty bit set in
// handleAttrFlowOut, and true when nothing is left to send. With fans 1, 3 and 7 and a flow that
// must pause after fan 3, stop is 4, the bookmark becomes 7 and the result is false. The next call
// starts at 7 and sends no second begin marker.
bool Sa::kivHandleFanConfigSerializeColl() {
    if (AttrLogFlow::bit(*this, AttrLogFlow::offBit)) return false;
    if (!AttrLogFlow::bit(*this, AttrLogFlow::activeBit) && handlingFlowInFor(Id::fanConfig)) return false;
    // In these states nothing is written, yet the answer is true, so the caller clears the dirty
    // bit and does not come back for the fans.
    if (AttrLogFlow::bit(*this, AttrLogFlow::unconfirmedBit) || AttrLogFlow::bit(*this, AttrLogFlow::silentBit) ||
        !AttrLogFlow::bit(*this, AttrLogFlow::writeBit) || AttrLogFlow::bit(*this, AttrLogFlow::activeBit))
        return true;
    Kiv::Ptr<ControllerConfig> c(controllerConfig());
    if (!nboAttrLogOut() || !c) return true;
    if (AttrLogFlow::bit(*this, AttrLogFlow::readOnlyBit) && !convertedToWritable(false)) doThrowReadOnly(nullptr);

    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = Kiv::StreamAdapter::flowOut();
    unsigned start = FanId::min;
    if (f && !f->bookmark()) {
        sendTransactionMarker(Id::fanConfig, 0u, 0u);
    } else if (f) {
        // The bookmark is used up here: the start id is copied out before the cell is deleted, and
        // a new cell is made if the flow pauses again.
        auto* cell = static_cast<FanId*>(f->bookmark());
        start = cell->value();
        delete cell;
        f->bookmarkIs(nullptr);
    }
    // Fans in increasing id order, so a bookmark names a place in a fixed order.
    unsigned stop = FanId::max + 1;
    for (unsigned v = start; v <= FanId::max; ++v) {
        Kiv::Ptr<Fan> fan = c->fanConfig(FanId(v));
        if (!fan) continue;
        kivHandleFanConfigSerializeSing(FanId(v), fan);
        if (!f) continue;
        // An incomplete record makes this same fan the place to resume, so it is sent again. A
        // pause after a complete record resumes behind it.
        if (AttrLogFlow::incomplete(f.ptr())) {
            stop = v;
            break;
        }
        if (!continueFlowOut()) {
            stop = v + 1;
            break;
        }
    }
    // The first fan not yet sent, if any.
    unsigned next = stop;
    while (next <= FanId::max && !c->fanConfig(FanId(next))) ++next;
    // Ids without a fan were skipped first, so a pause after the last fan counts as finished and
    // leaves no bookmark to an empty tail.
    if (next > FanId::max) {
        if (f && (stop <= FanId::max || f->attrId() == Id::fanConfig)) sendTransactionMarker(Id::fanConfig, 2u, 0u);
        return true;
    }
    // There is a flow-out here: without one the loop never lowers stop, next begins above
    // FanId::max, and the method has already returned.
    f->bookmarkIs(new FanId(next));
    return false;
}

// ---- flow-out ----

Sa::FlowOut::FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter,
                     Kiv::ConnectDesc const& desc, bool flag, Kiv::AttributeId start)
    : Kiv::NboAttrLog::FlowOut(out, adapter, desc, flag, start) {
    // A start of 6 marks both attributes, 7 to 258 just fanConfig, and anything higher neither.
    for (unsigned i = 0; i < std::size(ownIds); ++i) dirty0_.set(i, ownIds[i] >= start);
}

Sa::FlowOut::~FlowOut() = default;

// Joins the base class's answer with this class's bits; a derived flow-out with a dirty set of its
// own has to add it in the same way.
bool Sa::FlowOut::hasDirtyAttributes() const {
    return Kiv::NboAttrLog::FlowOut::hasDirtyAttributes() || dirty0_.value() != 0;
}

// ---- adapter notifiee ----

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<ControllerConfig> const& controller,
                                                     Kiv::Ptr<KivNboAttrLogSa> const& sa) {
    return Kiv::attrLogSa::newAdapterNotifiee<Adapter>(controller, sa);
}

Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<ControllerConfig> const& controller, KivNboAttrLogSa* sa)
    : Kiv::KivNboAttrLogSaAdapter<KivNboAttrLogSa, ControllerConfig::NotifieeConst>(controller, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

// The pointer back to the state adapter is uncounted and can be null; the notification is then
// dropped.
void Adapter::onIsNondestructing() {
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onIsNondestructing();
}

void Adapter::onFanConfig(FanId id) {
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onFanConfig(id);
}

} // namespace Hardware::FanController
