// Kiv::Entity::KivNboAttrLogSa: the base of the library's state adapters.
//
// A state adapter is an observer that is never registered itself: it reacts
// for an adapter notifiee registered with its entity, whose kivRawReactor()
// is the state adapter. The observer list links such notifiees at its head,
// so state adapters hear of every change before ordinary observers do.
//
// It is a Kiv::StreamAdapter (the stream, entity id, flow-out and
// deserialisation defaults are there) whose constructor takes no entity: the
// generated adapter binds its entity with notifierEntityIs after building
// its adapter notifiee. When the entity loses its last reference the adapter
// leaves its stream (onZeroReferences): no record is routed to it again.
//
//   class LedBlock::KivNboAttrLogSa : public Kiv::Entity::KivNboAttrLogSa {
//       KivNboAttrLogSa(Kiv_BitSet b, Kiv::Ptr<LedBlock> const& e, unsigned n,
//                       Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* owner)
//           : Kiv::Entity::KivNboAttrLogSa(b, n, out, owner) { notifierEntityIs(e.ptr()); }
//   };
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Export.h>
#include <Kiv/StreamAdapter.h>

namespace Kiv {

class KIV_EXPORT Entity::KivNboAttrLogSa : public StreamAdapter {
public:
    KivNboAttrLogSa(Kiv_BitSet bits, unsigned int n, Ptr<NboAttrLog::Out> const& out, PtrInterface* channelOwner);
    // An adapter on no stream: it writes and receives nothing.
    KivNboAttrLogSa() : KivNboAttrLogSa(Kiv_BitSet(), 0, nullptr, nullptr) {}
    ~KivNboAttrLogSa() override;
    Entity::KivNboAttrLogSa* entityStateAdapter() override { return this; }
    // The entity is going: leave the stream and the demuxer.
    void onZeroReferences() override;
};

} // namespace Kiv
