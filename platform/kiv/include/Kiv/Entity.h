// Kiv::Entity: a named counted object with a parent link.
//
// The parent link is uncounted: a parent owns its children through counted
// references, and clears each child's parent (parentIs(nullptr)) when it
// lets the child go. The entity id is the object's process-wide id
// (PtrInterface::kivObjectId), given out on first use (by entityId(), or
// when a reference to the entity is written as text); entityOfId finds the
// live entity again. An entity that never needs one costs nothing for it.
//
// Path texts, for a child "fan0" held in attribute "gpo" of root "sb820":
//   fullName()   "sb820/fan0"          the names from the root down
//   uriPath()    "/sb820/gpo/fan0"     each level is the parent attribute, then the name
//   parentAttr() "gpo"                 the parent's attributeString(parentAttrId())
#pragma once

#include <Kiv/AttrTable.h>
#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>

namespace Kiv {

using EntityId = ObjectId;
namespace NboAttrLog { class Out; }

class KIV_EXPORT Entity : public PtrInterface {
public:
    class NotifieeConst;
    class KivNboAttrLogSa;

    // Framework attribute ids every entity type has; a type's own AttrId
    // derives from its base's.
    struct AttrId {
        static constexpr AttributeId zeroReferences = 5;
        static constexpr AttributeId isNondestructing = 6;
        static constexpr AttributeId name = 133;
        static constexpr AttributeId kivHasAttrLogInterface = 154;
        // The state adapter that serves the entity on a message channel.
        static constexpr AttributeId kivNboAttrLogSaForMsgChannel = 155;
    };
    static constexpr AttrDef attrTable[] = {
        {AttrId::zeroReferences, "zeroReferences", AttrKind::framework, "Kiv::Builtin<bool>"},
        {AttrId::isNondestructing, "isNondestructing", AttrKind::nondestructing, "Kiv::Builtin<bool>"},
        {AttrId::name, "name", AttrKind::framework, "Kiv::Name"},
        {AttrId::kivHasAttrLogInterface, "kivHasAttrLogInterface", AttrKind::boolFunction, "Kiv::Builtin<bool>"},
        {AttrId::kivNboAttrLogSaForMsgChannel, "kivNboAttrLogSaForMsgChannel", AttrKind::framework,
         "Kiv::Entity::KivNboAttrLogSa"},
    };

    // Defined by HwSb820::KivRegistry.
    static KivType* _fwkType();

    // Taken by reference: a name moved down a chain of constructors is
    // moved once, into the entity.
    explicit Entity(Name&& name);
    explicit Entity(Name const& name);
    Entity(Entity const&) = delete;
    Entity& operator=(Entity const&) = delete;
    ~Entity() override;

    virtual Name const& name() const { return name_; }
    virtual Ptr<Entity const> parent() const { return Ptr<Entity const>(parent_); }
    virtual Ptr<Entity> parent() { return Ptr<Entity>(parent_); }
    virtual void parentIs(Ptr<Entity> const& parent);
    // The name of the attribute of the parent that holds this entity.
    virtual String8 parentAttr() const;
    virtual AttributeId parentAttrId() const { return parentAttrId_; }
    virtual void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }
    // "/root/attr/child": each level is the parent attribute and the name.
    virtual String8 uriPath() const;
    // "root/child": the names from the root down.
    virtual String8 fullName() const;
    virtual String8 attributeString(AttributeId id) const;
    virtual void handleParent(Ptr<Entity> const& parent);

    // Attribute-log defaults: an entity has no attribute-log interface.
    virtual bool kivHasAttrLogInterface() const { return false; }

    Entity const* parentRaw() const { return parent_; }
    EntityId entityId() const { return kivObjectId(); }
    // The id this entity has in an attribute-log stream. Defined by the
    // attribute log (HwSb820::KivAttrLog), which its callers link: assign
    // gives one when there is none; otherwise require raises
    // EntityIdUnavailableException, else 0 is returned; received accepts an
    // id the peer gave (not only one this stream gave).
    EntityId entityId(Ptr<NboAttrLog::Out> const& out, bool assign, bool require, bool received) const;
    // The live, held entity with that id, or null (see kivObjectOfId).
    static Ptr<Entity> entityOfId(EntityId id);

private:
    Name name_;
    Entity* parent_ = nullptr;
    AttributeId parentAttrId_ = 0;
};
// Entity::KivNboAttrLogSa, the base of attribute-log state adapters, is in
// <Kiv/KivNboAttrLogSa.h> of the attribute-log target (HwSb820::KivAttrLog).

} // namespace Kiv
