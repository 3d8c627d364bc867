/*
 * Sends a named entity to the peer as a creation record holding its type name, id and name,
 * followed by its attributes.
 */
#include <Kiv/NamedEntityKivNboAttrLogSa.h>

#include <Kiv/AttrLogFlow.h>

namespace Kiv {

NamedEntityKivNboAttrLogSa::NamedEntityKivNboAttrLogSa(Ptr<Entity> const& entity, String8 typeName, Kiv_BitSet bits,
                                                       unsigned int n, Ptr<NboAttrLog::Out> const& out,
                                                       PtrInterface* channelOwner)
    : Entity::KivNboAttrLogSa(bits, n, out, channelOwner), entity_(entity), typeName_(std::move(typeName)) {
    notifierEntityIs(entity_.ptr());
}

NamedEntityKivNboAttrLogSa::~NamedEntityKivNboAttrLogSa() = default;

void NamedEntityKivNboAttrLogSa::doSerializeOrphan() {
    Ptr<NboAttrLog::Out> const& out = nboAttrLogOut();
    if (!out || !entity_) return;
    AttrLogFlow::creationRecordIs(*out, {typeName_.charPtr()}, entityId(),
                                  [&](NboAttrLog::Out& record) { record << String8(entity_->name()); });
    // The creation record has to go first: a receiving demuxer drops attribute records whose id
    // has no reactor yet.
    doThis();
}

} // namespace Kiv
