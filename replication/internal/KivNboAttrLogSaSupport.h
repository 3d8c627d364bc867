// What the five state adapters of the library share, written once: the
// option bits they read, the entity-side operations (lookup, get-or-create,
// removal, message-channel lookup), the static factories, the lifecycle
// steps of a state adapter, the outgoing flow of a scalar attribute, the
// retry guard of records that hold entity references, and record headers.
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

#include <Kiv/Connection.h>
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivNboAttrLogSa.h>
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
namespace optionBit {
inline constexpr unsigned readOnly = 2;          // obtain write access before writing
inline constexpr unsigned active = 4;            // applying an incoming record
inline constexpr unsigned unconfirmed = 5;       // writes nothing (a child not yet confirmed)
inline constexpr unsigned weakReference = 6;     // the adapter is a weak reference
inline constexpr unsigned silent = 8;            // writes nothing
inline constexpr unsigned halted = 13;           // handlers return at once
inline constexpr unsigned keptRegistration = 19;
inline constexpr unsigned scheduled = 20;        // clear: immediate mode
inline constexpr unsigned flowOutHandling = 22;  // a scheduled flow-out is running: write now
inline constexpr unsigned childRecordSent = 25;  // a repeated child-creation record is suppressed
inline constexpr unsigned enabled = 26;          // must be set for anything to be written
inline constexpr unsigned deferAlways = 27;      // scheduled mode defers even with room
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

inline bool optionBitOf(Kiv::PtrInterface::NotifieeConst const& n, unsigned bit) { return n.kiv_bitSet().test(bit); }
inline void optionBitIs(Kiv::PtrInterface::NotifieeConst& n, unsigned bit, bool on) {
    Kiv_BitSet b = n.kiv_bitSet();
    if (b.test(bit) == on) return;
    b.set(bit, on);
    n.kiv_bitSetIs(b);
}

// Clears option bit 4 on every exit of a handler.
class ActiveCleared {
public:
    explicit ActiveCleared(Kiv::PtrInterface::NotifieeConst& sa) : sa_(sa) {}
    ~ActiveCleared() { optionBitIs(sa_, optionBit::active, false); }
    ActiveCleared(ActiveCleared const&) = delete;
    ActiveCleared& operator=(ActiveCleared const&) = delete;
private:
    Kiv::PtrInterface::NotifieeConst& sa_;
};

// Sets option bit 22 for the length of a flow-out pass, and puts back what
// it was on every exit.
class FlowOutHandling {
public:
    FlowOutHandling(Kiv::PtrInterface::NotifieeConst& sa, bool handling)
        : sa_(sa), was_(optionBitOf(sa, optionBit::flowOutHandling)) {
        optionBitIs(sa_, optionBit::flowOutHandling, handling);
    }
    ~FlowOutHandling() { optionBitIs(sa_, optionBit::flowOutHandling, was_); }
    FlowOutHandling(FlowOutHandling const&) = delete;
    FlowOutHandling& operator=(FlowOutHandling const&) = delete;
private:
    Kiv::PtrInterface::NotifieeConst& sa_;
    bool was_;
};

// ---- streams

// The input of the stream's connection, as the attribute log's input.
inline Kiv::Ptr<Kiv::NboAttrLog::In> pairedInOf(Kiv::NboAttrLog::Out const* out) {
    Kiv::Connection* c = out ? out->connection() : nullptr;
    return c ? Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(c->in()) : nullptr;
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
                if (auto* found = dynamic_cast<EntitySa*>(r.ptr())) return found;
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

// The static factory of a state adapter class Sa: made, activated, counted.
template <class Sa, class E>
Kiv::Ptr<Sa> newStateAdapter(Kiv_BitSet bits, Kiv::Ptr<E> const& entity, unsigned int n,
                             Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* owner) {
    Kiv::Ptr<Sa> sa(new Sa(bits, entity, n, out, owner));
    if (!sa) Kiv::throwRangeException("null ValidPtr");
    sa->hasNotificationActiveIs(true);
    return sa;
}

// The static factory of an adapter notifiee class A for its state adapter.
template <class A, class E, class Sa>
Kiv::Ptr<A> newAdapterNotifiee(Kiv::Ptr<E> const& entity, Kiv::Ptr<Sa> const& sa) {
    Kiv::Ptr<A> a(new A(entity, sa.ptr()));
    if (!a) Kiv::throwRangeException("null ValidPtr");
    a->hasNotificationActiveIs(true);
    return a;
}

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
        if (auto* same = dynamic_cast<Sa*>(existing.ptr())) {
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

// ---- lifecycle of a state adapter (Sa) with its adapter notifiee (A)

// Construction after the base: the adapter notifiee is made and stored
// (through `adapterIs`), the adapter goes weak when bit 6 asks for it, and
// binds to the entity. The adapter itself is never a registered notifiee.
template <class A, class Sa, class E, class Store>
void stateAdapterBound(Sa& sa, Kiv::Ptr<E> const& entity, Store adapterIs) {
    auto self = Kiv::countedThis(&sa);   // not held yet: the notifiee must not drop it
    adapterIs(A::KivNboAttrLogSaAdapter_Is(entity, self.ptr()));
    if (optionBitOf(sa, optionBit::weakReference)) sa.isWeakReferenceIs(true);
    sa.Kiv::PtrInterface::NotifieeConst::isRegisteredNotifieeIs(false);
    sa.notifierIs(entity);
}

// A sibling base adapter's own notifiee: off the entity's list and bound
// to nothing, so every change reaches the adapter once (through the derived
// notifiee) and the unused notifiee never points at the entity.
template <class BaseNotifiee>
void baseNotifieeUnbound(BaseNotifiee* n) {
    if (!n) return;
    n->isRegisteredNotifieeIs(false);
    n->notifierIs(nullptr);
}

// Activation: the base first (the framework's, or a sibling base adapter's),
// then the adapter notifiee.
template <class Base, class Sa, class A>
void stateAdapterActiveIs(Sa& sa, A* adapter, bool active) {
    if (active == sa.hasNotificationActive()) return;
    sa.Base::hasNotificationActiveIs(active);
    if (adapter) adapter->hasNotificationActiveIs(active);
}

template <class Sa, class A>
void stateAdapterZombieIs(Sa& sa, A* adapter, bool zombie) {
    if (zombie == sa.kivMarkedForDeletion()) return;
    if (adapter) adapter->kivDoZombieReactors(zombie);
    sa.kivMarkedForDeletionIs(zombie);
}

// The notifier: the adapter notifiee's first, then the adapter's own
// (uncounted; an object that is not an E counts as none).
template <class E, class Sa, class A>
void stateAdapterNotifierIs(Sa& sa, A* adapter, Kiv::Ptr<Kiv::PtrInterface const> const& n) {
    if (adapter) adapter->notifierIs(n);
    sa.notifierEntityIs(const_cast<E*>(dynamic_cast<E const*>(n.ptr())));
    sa.Kiv::PtrInterface::NotifieeConst::isRegisteredNotifieeIs(false);
}

// Destruction: the adapter notifiee leaves the entity and forgets the adapter.
template <class Sa, class A>
void stateAdapterUnbound(Sa& sa, Kiv::Ptr<A>& adapter) {
    sa.isWeakReferenceIs(false);
    if (!adapter) return;
    adapter->isRegisteredNotifieeIs(false);
    adapter->kivNotifierForgottenIfGone();
    adapter->notifierIs(nullptr);
    adapter->kivReactorAdapterIs(nullptr);
    adapter = nullptr;
}

// ---- records

inline Kiv::NboAttrLog::MsgHeader boolRecordHeader(Kiv::EntityId id, Kiv::AttributeId aid) {
    return {id, static_cast<std::int32_t>(aid), false, 1, 0, false};
}
// Enumerations and entity references.
inline Kiv::NboAttrLog::MsgHeader valueRecordHeader(Kiv::EntityId id, Kiv::AttributeId aid) {
    return {id, static_cast<std::int32_t>(aid), true, 0, 0, false};
}
inline Kiv::NboAttrLog::MsgHeader creationRecordHeader() {
    return {Kiv::NboAttrLog::creationEntityId, static_cast<std::int32_t>(Kiv::NboAttrLog::creationAttrId), true, 0, 0,
            false};
}

// The id of a referenced entity in a record: 0 for none.
template <class T>
unsigned long long referenceId(Kiv::Ptr<T> const& e, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, bool assign) {
    return e ? static_cast<unsigned long long>(e->entityId(out, assign, true, true)) : 0ull;
}

inline constexpr Kiv::ExceptionId recordRetryExpectId = 48;
// How often a record is written again after AttrLogRecordException before
// the exception is let through: a record that fails the same way every
// time (a text too long for a record) must not hang the activity thread.
inline constexpr unsigned recordRetries = 8;

// The retry guard of records that hold entity references: an
// AttrLogRecordException abandons the record (the stream sends nothing of
// it) and the whole record is written again from its header.
template <class Write>
void writtenWithRetry(Write&& write) {
    for (unsigned attempt = 1;; ++attempt) {
        try {
            Kiv::Expect expect(recordRetryExpectId);
            write();
            return;
        } catch (Kiv::AttrLogRecordException const&) {
            if (attempt >= recordRetries) throw;
        }
    }
}

// The descriptor of an attribute of the adapter's entity, for the
// read-only refusal; null when the type is not registered.
inline Kiv::KivAttr const* attrDescriptorOf(Kiv::StreamAdapter const& sa, Kiv::AttributeId id) {
    Kiv::Entity const* e = sa.kivNotifierEntity();
    Kiv::KivType const* t = e ? e->fwkType() : nullptr;
    return t ? t->attribute(id) : nullptr;
}

// The flow-out of the adapter, made through the stream's demultiplexer (or
// directly when the stream's input has none, so that the change is kept).
inline Kiv::Ptr<Kiv::NboAttrLog::FlowOut> flowOutMade(Kiv::StreamAdapter& sa) {
    if (Kiv::Ptr<Kiv::NboAttrLog::Demuxer> d = sa.streamDemuxer())
        d->createFlowOut(&sa, Kiv::ConnectDesc{}, false, Kiv::NboAttrLog::FlowOut::noStart);
    else if (!sa.flowOut() && sa.nboAttrLogOut())
        sa.flowOutSet(sa.flowOutIs(sa.nboAttrLogOut(), Kiv::ConnectDesc{}, false, Kiv::NboAttrLog::FlowOut::noStart));
    return sa.flowOut();
}

// The outgoing flow of one scalar attribute `id`: whether to write, and
// when. `dirtyIs(flowOut, bool)` sets the attribute's dirty bit in the
// adapter's flow-out; `write(out)` writes the whole record. Option bit 4 is
// cleared on every exit but the bit-13 one. While a flow-out is being
// handled (bit 22) the record is written at once in either mode: that pass
// is what sends deferred changes.
template <class DirtyIs, class Write>
void scalarFlowed(Kiv::StreamAdapter& sa, Kiv::AttributeId id, DirtyIs&& dirtyIs, Write&& write) {
    namespace bit = optionBit;
    if (optionBitOf(sa, bit::halted)) return;
    ActiveCleared cleared(sa);
    Kiv_BitSet b = sa.kiv_bitSet();
    if (!b.test(bit::active) && sa.handlingFlowInFor(id)) return;
    if (b.test(bit::unconfirmed) || b.test(bit::silent) || !b.test(bit::enabled) || b.test(bit::active)) return;
    Kiv::Ptr<Kiv::NboAttrLog::Out> out = sa.nboAttrLogOut();
    if (!out) return;
    if (b.test(bit::readOnly) && !sa.convertedToWritable(false)) sa.doThrowReadOnly(attrDescriptorOf(sa, id));
    bool const room = out->hasSufficientBuffer();
    auto writeNow = [&] {
        if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = sa.flowOut()) dirtyIs(*f, false);
        write(*out);
    };
    if (b.test(bit::flowOutHandling)) {
        writeNow();
    } else if (b.test(bit::scheduled)) {
        if (room && !b.test(bit::deferAlways)) {
            writeNow();
        } else if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = flowOutMade(sa)) {
            f->attrIdIs(id);
            dirtyIs(*f, true);
        }
    } else if (sa.prepareImmediateTransmission(id, !room)) {
        writeNow();
    } else if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = sa.flowOut()) {
        dirtyIs(*f, true);
    }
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
    if (!f) return;
    f->kivDataBitsIs(static_cast<unsigned char>(f->kivDataBits() & ~Kiv::NboAttrLog::FlowOut::dataBitIncomplete));
    for (Kiv::AttributeId p : f->pendingAbortIterator()) {
        sa.sendTransactionMarker(p, 1u, 0u);
        f->pendingAbortDel(p);
    }
}

inline bool flowOutIncomplete(Kiv::NboAttrLog::FlowOut const* f) {
    return f && (f->kivDataBits() & Kiv::NboAttrLog::FlowOut::dataBitIncomplete);
}

} // namespace Hardware::Sb820::replication
