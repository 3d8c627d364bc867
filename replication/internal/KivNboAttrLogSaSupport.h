// What the five state adapters of the library share, written once: the
// entity-side operations (lookup, get-or-create, removal, message-channel
// lookup) and the library's names for the attribute-log framework's steps
// (Kiv/AttrLogFlow.h, Kiv/KivNboAttrLogSaAdapter.h): the option bits, the
// static factories, the lifecycle steps of a state adapter, the outgoing
// flow of a scalar attribute, the retry guard of records that hold entity
// references, and record headers.
//
// Everything runs on the activity thread of the stream; nothing locks.
// Ownership follows the adapters: a state adapter holds its adapter
// notifiee counted, the notifiee points back uncounted and is a weak
// reference to the entity, so neither keeps the other (nor the entity) alive.
//
//   Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> LedBlock::kivNboAttrLogSaIs(bits, n, out, owner) {
//       return replication::stateAdapterIs<LedBlock::KivNboAttrLogSa>(*this, bits, n, out, owner);
//   }
#pragma once

#include <Kiv/AttrLogFlow.h>
#include <Kiv/CastMemo.h>
#include <Kiv/Connection.h>
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivNboAttrLogSaAdapter.h>
#include <Kiv/KivType.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/StreamAdapter.h>

#include <cstdint>
#include <utility>

namespace Hardware::Sb820::replication {

using Kiv_BitSet = Kiv::PtrInterface::NotifieeConst::Kiv_BitSet;
using EntitySa = Kiv::Entity::KivNboAttrLogSa;

// The option bits a state adapter reads.
// The framework's (Kiv::AttrLogFlow) under the names the library's adapters use.
namespace optionBit {
using Flow = Kiv::AttrLogFlow;
inline constexpr unsigned readOnly = Flow::readOnlyBit;                // obtain write access before writing
inline constexpr unsigned active = Flow::activeBit;                    // applying an incoming record
inline constexpr unsigned unconfirmed = Flow::unconfirmedBit;          // writes nothing (a child not yet confirmed)
inline constexpr unsigned weakReference = Kiv::PtrInterface::NotifieeConst::weakReferenceBit;
inline constexpr unsigned silent = Flow::silentBit;                    // writes nothing
inline constexpr unsigned halted = Flow::offBit;                       // handlers return at once
inline constexpr unsigned keptRegistration = Kiv::PtrInterface::NotifieeConst::keptRegistrationBit;
inline constexpr unsigned scheduled = Flow::scheduledBit;              // clear: immediate mode
inline constexpr unsigned flowOutHandling = Flow::flowOutHandlingBit;  // a scheduled flow-out is running: write now
inline constexpr unsigned childRecordSent = 25;  // a repeated child-creation record is suppressed
inline constexpr unsigned enabled = Flow::writeBit;                    // must be set for anything to be written
inline constexpr unsigned deferAlways = Flow::deferBit;                // scheduled mode defers even with room
} // namespace optionBit

// Every option bit except 4, 5, 10, 11, 12 and 13: what a child adapter
// inherits from its parent's.
inline Kiv_BitSet inheritableOptionMask() {
    Kiv_BitSet m(Kiv_BitSet::mask);
    for (unsigned bit : {4u, 5u, 10u, 11u, 12u, 13u}) m.set(bit, false);
    return m;
}

inline Kiv_BitSet bitsUnder(Kiv_BitSet bits, Kiv_BitSet mask) { return Kiv_BitSet(bits.value() & mask.value()); }
// `current` with the bits under `mask` taken from `bits`.
inline Kiv_BitSet bitsReplacedUnder(Kiv_BitSet current, Kiv_BitSet bits, Kiv_BitSet mask) {
    return Kiv_BitSet((current.value() & ~mask.value()) | (bits.value() & mask.value()));
}

inline bool optionBitOf(Kiv::PtrInterface::NotifieeConst const& n, unsigned bit) {
    return Kiv::AttrLogFlow::bit(n, bit);
}
inline void optionBitIs(Kiv::PtrInterface::NotifieeConst& n, unsigned bit, bool on) {
    Kiv::AttrLogFlow::bitIs(n, bit, on);
}

// Clears option bit 4 on every exit of a handler.
using ActiveCleared = Kiv::AttrLogFlow::ActiveCleared;
// Sets option bit 22 for the length of a flow-out pass, and puts back what
// it was on every exit.
using FlowOutHandling = Kiv::AttrLogFlow::FlowOutHandling;

// ---- streams

// The input of the stream's connection, as the attribute log's input.
inline Kiv::Ptr<Kiv::NboAttrLog::In> pairedInOf(Kiv::NboAttrLog::Out const* out) {
    Kiv::Connection* c = out ? out->connection() : nullptr;
    struct PairedIn {};
    return c ? Kiv::Ptr<Kiv::NboAttrLog::In>(Kiv::castMemo<Kiv::NboAttrLog::In, PairedIn>(c->inRaw())) : nullptr;
}

inline bool pairedInputFlagOf(Kiv::StreamAdapter const& sa) {
    Kiv::Ptr<Kiv::NboAttrLog::In> in = sa.pairedIn();
    return in && in->pairedInput();
}

// ---- entity side

// The entity's state adapter for `out`, or null: a walk of the observer
// list, whose state adapters are the raw reactors of its adapter notifiees.
// With no stream, the adapter bound to none (or one that shares its id
// space with a paired input) answers. An adapter bound to another stream
// answers through the demultiplexer of `out`'s input, when that has the
// adapter's id for this entity; without that demultiplexer the walk stops.
template <class E>
EntitySa* stateAdapterOf(E const& entity, Kiv::NboAttrLog::Out const* out) {
    for (auto* n = entity.kivNotifieeList().head(); n; n = n->kivListNext_) {
        Kiv::PtrInterface::NotifieeConst* reactor = n->kivRawReactor();
        if (!reactor || !reactor->isStreamAdapter()) continue;
        EntitySa* c = static_cast<Kiv::StreamAdapter*>(reactor)->entityStateAdapter();
        if (!c) continue;
        if (!out) {
            if (c->hasUnifiedEntityId() && pairedInputFlagOf(*c)) return c;
            if (!c->nboAttrLogOut()) return c;
            continue;
        }
        if (c->nboAttrLogOut().ptr() == out) return c;
        Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux = Kiv::demuxFor(pairedInOf(out));
        if (!demux) return nullptr;
        if (c->entityIdInitialized()) {
            Kiv::Ptr<Kiv::StreamAdapter> r = demux->reactor(c->entityId());
            if (r && r->kivNotifierEntity() == &entity)
                if (auto* found = Kiv::castMemo<EntitySa, E>(r.ptr())) return found;
        }
    }
    return nullptr;
}

// Another adapter of the entity that serves the message channel of `sa`.
template <class E>
Kiv::Ptr<EntitySa> stateAdapterForMsgChannel(E const& entity, EntitySa const* sa) {
    Kiv::PtrInterface* owner = sa ? sa->channelOwner() : nullptr;
    for (auto* n = entity.kivNotifieeList().head(); n; n = n->kivListNext_) {
        Kiv::PtrInterface::NotifieeConst* reactor = n->kivRawReactor();
        if (!reactor || !reactor->isStreamAdapter()) continue;
        EntitySa* c = static_cast<Kiv::StreamAdapter*>(reactor)->entityStateAdapter();
        if (!c || c == sa) continue;
        if (!c->entityIdInitialized() || c->entityId() == 0 || !pairedInputFlagOf(*c)) continue;
        if (!owner) {
            if (c->hasUnifiedEntityId()) return Kiv::Ptr<EntitySa>(c);
        } else if (c->channelOwner() == owner) {
            return Kiv::Ptr<EntitySa>(c);
        }
    }
    return nullptr;
}

// The static factories, made once in the framework.
using Kiv::attrLogSa::newAdapterNotifiee;
using Kiv::attrLogSa::newStateAdapter;

// Get or create: the entity's adapter of class Sa for `out`, its option
// bits under notificationBitMask() replaced by `bits`; an adapter of
// another class is removed and replaced by a new one.
template <class Sa, class E>
Kiv::Ptr<EntitySa> stateAdapterIs(E& entity, Kiv_BitSet bits, unsigned int n,
                                  Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* owner) {
    Kiv::Ptr<EntitySa> result;
    if (!out) {
        result = nullptr;
        Kiv::throwRangeException("null ValidPtr");
    }
    Kiv::Ptr<Kiv::NboAttrLog::Out const> key(out);
    if (Kiv::Ptr<EntitySa> existing = entity.kivNboAttrLogSa(key)) {
        if (auto* same = Kiv::castMemo<Sa, E>(existing.ptr())) {
            Kiv_BitSet const mask = Kiv::notificationBitMask();
            if (bitsUnder(same->kiv_bitSet(), mask) != bitsUnder(bits, mask))
                same->kiv_bitSetIs(bitsReplacedUnder(same->kiv_bitSet(), bits, mask));
            return existing;
        }
        entity.kivNboAttrLogSaDel(key);
    }
    // The entity may be held by nobody yet; the factory must not drop it.
    auto self = Kiv::countedThis(&entity);
    result = Sa::KivNboAttrLogSaIs(bits, self.ptr(), n, out, owner);
    return result;
}

// Removal: the adapter for `out` leaves the demultiplexer of the stream's
// input and is returned; it lives on while someone holds it.
template <class E>
Kiv::Ptr<EntitySa> stateAdapterDel(E& entity, Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux = Kiv::demuxFor(pairedInOf(out.ptr()));
    if (!demux) return nullptr;
    Kiv::Ptr<EntitySa> sa = entity.kivNboAttrLogSa(out);
    if (sa) demux->reactorDel(sa->entityId());
    return sa;
}

// ---- lifecycle of a state adapter (Sa) with its adapter notifiee (A): the
// framework's steps (Kiv/KivNboAttrLogSaAdapter.h).

using Kiv::attrLogSa::baseNotifieeUnbound;
using Kiv::attrLogSa::stateAdapterActiveIs;
using Kiv::attrLogSa::stateAdapterBound;
using Kiv::attrLogSa::stateAdapterNotifierIs;
using Kiv::attrLogSa::stateAdapterUnbound;
using Kiv::attrLogSa::stateAdapterZombieIs;

// ---- records

inline Kiv::NboAttrLog::MsgHeader boolRecordHeader(Kiv::EntityId id, Kiv::AttributeId aid) {
    return Kiv::AttrLogFlow::header(id, static_cast<std::int32_t>(aid), Kiv::AttrLogFlow::boolRecord);
}
// Enumerations and entity references.
inline Kiv::NboAttrLog::MsgHeader valueRecordHeader(Kiv::EntityId id, Kiv::AttributeId aid) {
    return Kiv::AttrLogFlow::header(id, static_cast<std::int32_t>(aid), Kiv::AttrLogFlow::valueRecord);
}
inline Kiv::NboAttrLog::MsgHeader creationRecordHeader() { return Kiv::AttrLogFlow::creationHeader(); }

// The id of a referenced entity in a record: 0 for none.
template <class T>
unsigned long long referenceId(Kiv::Ptr<T> const& e, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, bool assign) {
    return static_cast<unsigned long long>(Kiv::AttrLogFlow::referenceId(e.ptr(), out, assign));
}

// The retry guard of records that hold entity references.
inline constexpr Kiv::ExceptionId recordRetryExpectId = Kiv::AttrLogFlow::recordRetryExpectId;
inline constexpr unsigned recordRetries = Kiv::AttrLogFlow::recordRetries;
template <class Write>
void writtenWithRetry(Kiv::StreamAdapter const& sa, Write&& write) {
    Kiv::AttrLogFlow::writtenWithRetry(sa, std::forward<Write>(write));
}

// The descriptor of an attribute of the adapter's entity, for the
// read-only refusal; null when the type is not registered.
inline Kiv::KivAttr const* attrDescriptorOf(Kiv::StreamAdapter const& sa, Kiv::AttributeId id) {
    Kiv::Entity const* e = sa.kivNotifierEntity();
    Kiv::KivType const* t = e ? e->fwkType() : nullptr;
    return t ? t->attribute(id) : nullptr;
}

// The flow-out of the adapter, made through the stream's demultiplexer (or
// directly when the stream's input has none, so that the change is kept);
// with neither a demultiplexer nor a stream, only the one it has.
inline Kiv::Ptr<Kiv::NboAttrLog::FlowOut> flowOutMade(Kiv::StreamAdapter& sa) {
    if (!sa.nboAttrLogOut() && !sa.streamDemuxer()) return sa.flowOut();
    return Kiv::AttrLogFlow::flowOutFor(sa);
}

// The outgoing flow of one scalar attribute `id` (Kiv::AttrLogFlow::handle):
// `dirtyIs(flowOut, bool)` sets the attribute's dirty bit in the adapter's
// flow-out; `write(out)` writes the whole record.
template <class DirtyIs, class Write>
void scalarFlowed(Kiv::StreamAdapter& sa, Kiv::AttributeId id, DirtyIs&& dirtyIs, Write&& write) {
    Kiv::AttrLogFlow::handle(
        sa, id, [&] { return attrDescriptorOf(sa, id); },
        [&](bool dirty) {
            if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = sa.flowOut()) dirtyIs(*f, dirty);
        },
        std::forward<Write>(write));
}

// The resume cell of a whole-collection flow: the key stored there, the
// cell freed and the bookmark cleared; an empty key when there is none.
template <class Key>
Key kivFlowOutBookmarkDeq(Kiv::NboAttrLog::FlowOut& f) {
    auto* cell = static_cast<Key*>(f.bookmark());
    if (!cell) return Key();
    Key key = std::move(*cell);
    delete cell;
    f.bookmarkIs(nullptr);
    return key;
}

// Start of a flow-out pass: the incomplete mark is cleared and every
// pending abort is sent as an abort marker.
inline void flowOutPassBegun(Kiv::StreamAdapter& sa, Kiv::NboAttrLog::FlowOut* f) {
    Kiv::AttrLogFlow::flowOutBegin(sa, f);
}

inline bool flowOutIncomplete(Kiv::NboAttrLog::FlowOut const* f) { return Kiv::AttrLogFlow::incomplete(f); }

} // namespace Hardware::Sb820::replication
