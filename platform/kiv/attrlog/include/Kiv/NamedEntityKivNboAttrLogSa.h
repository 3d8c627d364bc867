// Kiv::NamedEntityKivNboAttrLogSa: the state adapter of an entity that is
// made from its name alone and has nothing else to replicate (a sibling
// library's configuration that others only refer to by identity).
//
// Outgoing, its creation record carries the type id, the name and the
// entity's id in the stream, so that the peer can make the entity and
// resolve references to it. Incoming, it applies nothing: the records of
// such an entity are skipped and counted as the framework's.
//
// Ownership: holds its entity counted, so that the entity keeps its id in
// the stream while the stream knows it (a configuration may let go of it
// first). Runs on the stream's activity thread.
//
//   Kiv::Ptr<Kiv::StreamAdapter> sa(new Kiv::NamedEntityKivNboAttrLogSa(e, "Hardware::Led::LedConfig", bits, 1, out, nullptr));
//   sa->kivInstantiateSerialize();   // its creation record goes out
#pragma once

#include <Kiv/Export.h>
#include <Kiv/KivNboAttrLogSa.h>

namespace Kiv {

class KIV_EXPORT NamedEntityKivNboAttrLogSa : public Entity::KivNboAttrLogSa {
public:
    NamedEntityKivNboAttrLogSa(Ptr<Entity> const& entity, String8 typeName, Kiv_BitSet bits, unsigned int n,
                               Ptr<NboAttrLog::Out> const& out, PtrInterface* channelOwner);
    ~NamedEntityKivNboAttrLogSa() override;

    String8 const& typeName() const { return typeName_; }
    void doSerializeOrphan() override;

private:
    Ptr<Entity> entity_;
    String8 typeName_;
};

} // namespace Kiv
