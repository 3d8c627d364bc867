/*
 * Connects one GPO to its attribute-log stream through the shared stateAdapter helpers, to which
 * the entity's accessors only forward. Constructing the state adapter binds a notifiee to the
 * entity; from then on a change travels from the entity to that notifiee and on to the base's
 * handler. The creation record takes a separate path, doSerializeOrphan, which reads the entity
 * directly.
 */
#include "replication/Sb820GpoKivNboAttrLogSa.h"

#include "replication/internal/KivNboAttrLogSaSupport.h"

namespace Hardware::Sb820 {

namespace rep = replication;
using Sa = Sb820Gpo::KivNboAttrLogSa;
using Adapter = Sa::KivNboAttrLogSaAdapter_;

// ---- entity side

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Gpo::kivNboAttrLogSa(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const {
    // The cast selects the non-const overload; without it this call would resolve to itself and
    // recurse without end.
    return const_cast<Sb820Gpo*>(this)->kivNboAttrLogSa(out);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Gpo::kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>(rep::stateAdapterOf(*this, out.ptr()));
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Gpo::kivNboAttrLogSaForMsgChannel(
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const {
    return rep::stateAdapterForMsgChannel(*this, sa.ptr());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Gpo::kivNboAttrLogSaIs(
    Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
    Kiv::PtrInterface* channelOwner) {
    // Sa appears in none of the arguments, so the adapter type to create has to be named
    // explicitly.
    return rep::stateAdapterIs<Sa>(*this, bits, n, out, channelOwner);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Gpo::kivNboAttrLogSaDel(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return rep::stateAdapterDel(*this, out);
}

// ---- lifecycle

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Sb820Gpo> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : DerivedKivNboAttrLogSa(bits, entity, n, out, channelOwner) {
    // Runs in the body because the base part must be constructed first. Naming Adapter makes the
    // overrides at the end of this file receive the entity's changes.
    notifieeBound<Adapter>(entity);
    streamDemuxer();
}

// ---- outgoing flow: the base's attributes, and the creation record

void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream = nboAttrLogOut();
    Sb820Gpo const* e = kivNotifierEntity();
    // Without a stream or an entity nothing is written, and doThis() is not reached either.
    if (!stream || !e) return;
    rep::writtenWithRetry(*this, [&] {
        // The references first: a failure leaves no record begun.
        unsigned long long const ham = rep::referenceId(e->ham(), stream, true);
        Kiv::AttrLogFlow::creationRecordIs(*stream, {"Hardware::Sb820::Sb820Gpo", "Fru::Gpo"}, entityId(),
                                           [&](Kiv::NboAttrLog::Out& out) {
                                               // The values carry no tags here, so their order is
                                               // the format, and a reader has to take them in the
                                               // same sequence. The enums are cast to int to fix
                                               // the type that is streamed.
                                               out << Kiv::String8(e->name()) << static_cast<int>(e->direction())
                                                   << ham << e->offset() << static_cast<int>(e->polarity());
                                           });
    });
    // Kept outside the lambda, so that running the write again does not repeat this step.
    doThis();
}

// ---- adapter notifiee: the base's handlers

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Sb820Gpo> const& entity, Kiv::Ptr<Sa> const& sa) {
    return rep::newAdapterNotifiee<Adapter>(entity, sa);
}

// Takes a plain pointer because the state adapter already holds this notifiee counted; a counted
// pointer back would form a cycle that keeps both alive.
Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<Sb820Gpo> const& entity, Sa* sa)
    : KivNboAttrLogSaAdapter<Sa, Sb820Gpo::Notifiee>(entity, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

void Adapter::onIsNondestructing() {
    // A null state adapter drops the notification. The qualified name calls the base's handler
    // directly, without virtual dispatch.
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onIsNondestructing();
}
void Adapter::onActiveType() {
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onActiveType();
}

} // namespace Hardware::Sb820
