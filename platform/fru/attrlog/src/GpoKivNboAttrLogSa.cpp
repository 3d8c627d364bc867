/*
 * Sends a GPO's two own attributes to a log stream and applies the same records when they come in.
 * A change reaches the adapter notifiee, which forwards it to the state adapter's handler;
 * flow-out and records asked for through another stream end in the same handlers, so each
 * attribute is written in one place. The flow-out's dirty bits tell which attributes a running
 * flow still owes.
 */
#include <Fru/GpoKivNboAttrLogSa.h>

#include <Kiv/Exception.h>
#include <Kiv/AttrLogFlow.h>

#include <iterator>
#include <typeinfo>
#include <utility>

namespace Fru {

using Kiv::AttrLogFlow;
using Sa = Gpo::KivNboAttrLogSa;
using Adapter = Gpo::KivNboAttrLogSa::KivNboAttrLogSaAdapter_;

namespace {
// The position in this table is also the dirty bit's number: index 0 is isNondestructingBit, index
// 1 is activeTypeBit. Reordering the entries without changing KivDirtyBitSet0 would make
// handleAttrFlowOut run the wrong handler for an id.
constexpr Kiv::AttributeId ownIds[] = {Kiv::Entity::AttrId::isNondestructing, Gpo::AttrId::activeType};
} // namespace

// ---- state adapter ----

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Gpo> const& gpo, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : KivNboAttrLogSaLifecycle(bits, n, out, channelOwner) {
    notifieeBound<Adapter>(gpo);
}

Sa::KivNboAttrLogSa(Kiv::attrLogSa::RoutedByDerived, Kiv_BitSet bits, Kiv::Ptr<Gpo> const& gpo, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : KivNboAttrLogSaLifecycle(bits, n, out, channelOwner) {
    notifieeRouted<Adapter>(gpo);
}

Kiv::AttributeId Sa::handleAttrFlowOut(Kiv::AttributeId from) {
    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = Kiv::StreamAdapter::flowOut();
    AttrLogFlow::FlowOutHandling handling(*this, static_cast<bool>(f));
    AttrLogFlow::flowOutBegin(*this, f.ptr());
    FlowOut* own = flowOut();
    // The callback gets an index into ownIds and uses it as the bit to test. With no flow-out, or
    // with the bit clear, it writes nothing and still answers true, as it does after running a
    // handler.
    return AttrLogFlow::flowOwn(*this, from, f.ptr(), ownIds, [&](std::size_t i) {
        if (!own || !own->kivDirtyBitSet0().test(static_cast<unsigned>(i))) return true;
        if (i == FlowOut::KivDirtyBitSet0::isNondestructingBit)
            onIsNondestructing();
        else
            onActiveType();
        return true;
    });
}

void Sa::freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const&) {}

void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> out = nboAttrLogOut();
    Gpo* g = gpo();
    if (!out || !g) return;
    AttrLogFlow::creationRecordIs(*out, {"Fru::Gpo"}, entityId(), [&](Kiv::NboAttrLog::Out& record) {
        record << Kiv::String8(g->name());
    });
    doThis();
}

void Sa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    AttrLogFlow::Apply apply(*this, id, input);
    Kiv::NboAttrLog::In* in = apply.in();
    // A counted reference, so the GPO outlives the setter called below and the notifications it
    // sets off.
    Kiv::Ptr<Gpo> g(gpo());
    if (!in || !g) return;
    switch (id) {
    case Kiv::Entity::AttrId::isNondestructing: {
        // Read before asked() is consulted, so the record's value is consumed even when the
        // current value is sent instead.
        bool const v = in->nextbool();
        if (apply.asked())
            onIsNondestructing();
        else
            g->isNondestructingIs(v);
        return;
    }
    case Gpo::AttrId::activeType: {
        ActiveType const v = apply.enumeration<ActiveType>(ActiveTypeInstance);
        if (apply.asked())
            onActiveType();
        else
            g->activeTypeIs(v);
        return;
    }
    default: doBaseKivNboAttrLogSaMsg(id, options, length, input); return;
    }
}

void Sa::doNotification(Kiv::AttributeId id, void*) {
    switch (id) {
    case Kiv::Entity::AttrId::isNondestructing: onIsNondestructing(); break;
    case Gpo::AttrId::activeType: onActiveType(); break;
    default: break;
    }
}

void Sa::onIsNondestructing() {
    Gpo* g = gpo();
    if (!g) return;
    // The first callback records the dirty state and does nothing without a flow-out; the second
    // writes the value. The value is read from the GPO only when the record is written, so a
    // deferred change sends the state of that moment, not the one that caused the notification.
    AttrLogFlow::scalarIs(
        *this, Kiv::Entity::AttrId::isNondestructing, AttrLogFlow::boolRecord,
        [this](bool d) {
            if (FlowOut* f = flowOut()) f->kivDirtyBitSet0().kivIsIsNondestructingDirtyIs(d);
        },
        [g](Kiv::NboAttrLog::Out& out) { out << g->isNondestructing(); });
}

void Sa::onActiveType() {
    Gpo* g = gpo();
    if (!g) return;
    AttrLogFlow::scalarIs(
        *this, Gpo::AttrId::activeType, AttrLogFlow::valueRecord,
        [this](bool d) {
            if (FlowOut* f = flowOut()) f->kivDirtyBitSet0().kivIsActiveTypeDirtyIs(d);
        },
        [g](Kiv::NboAttrLog::Out& out) { out << static_cast<int>(g->activeType()); });
}

// ---- flow-out ----

Sa::FlowOut::FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter,
                     Kiv::ConnectDesc const& desc, bool flag, Kiv::AttributeId start)
    : Kiv::NboAttrLog::FlowOut(out, adapter, desc, flag, start) {
    // With start 7, bit 0 stays clear (6 is below 7) and bit 1 is set (259 is not); with start 6
    // or less both begin dirty.
    for (unsigned i = 0; i < std::size(ownIds); ++i) dirty0_.set(i, ownIds[i] >= start);
}

bool Sa::FlowOut::dirtyFromIs(Kiv::AttributeId start) {
    // A class derived from this one has bits of its own to set.
    if (typeid(*this) != typeid(FlowOut)) return false;
    // Assigns both bits rather than adding to them, so ids below start become clean: start 259
    // leaves only activeType dirty, whatever was pending before.
    for (unsigned i = 0; i < std::size(ownIds); ++i) dirty0_.set(i, ownIds[i] >= start);
    return true;
}

Sa::FlowOut::~FlowOut() = default;

bool Sa::FlowOut::hasDirtyAttributes() const {
    // The framework's attributes are tracked by the base class, so both sets must be empty before
    // the flow counts as finished.
    return Kiv::NboAttrLog::FlowOut::hasDirtyAttributes() || dirty0_.value() != 0;
}

// ---- adapter notifiee ----

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Gpo> const& gpo, Kiv::Ptr<KivNboAttrLogSa> const& sa) {
    return Kiv::attrLogSa::newAdapterNotifiee<Adapter>(gpo, sa);
}

Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<Gpo> const& gpo, KivNboAttrLogSa* sa)
    : Kiv::KivNboAttrLogSaAdapter<KivNboAttrLogSa, Gpo::Notifiee>(gpo, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

void Adapter::onIsNondestructing() {
    // A notification that finds no state adapter behind the notifiee is dropped.
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onIsNondestructing();
}

void Adapter::onActiveType() {
    if (KivNboAttrLogSa* sa = kivRawSa()) sa->onActiveType();
}

} // namespace Fru
