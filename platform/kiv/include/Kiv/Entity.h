// Kiv::Entity: a named counted object with a parent link.
//
// The parent link is uncounted: a parent owns its children through counted
// references, and clears each child's parent when it lets the child go. The
// entity id is given out on first use (by entityId(), or when a reference to
// the entity is written as text) and lets Entity::entityOfId find the live
// entity again; an entity that never needs one costs nothing for it.
#pragma once

#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>

namespace Kiv {

using EntityId = std::uint64_t;

// Framework attribute ids shared by every entity type.
namespace FrameworkAttr {
inline constexpr AttributeId zeroReferences = 5;
inline constexpr AttributeId isNondestructing = 6;
inline constexpr AttributeId name = 133;
inline constexpr AttributeId kivHasAttrLogInterface = 154;
} // namespace FrameworkAttr

class KIV_EXPORT Entity : public PtrInterface {
public:
    class NotifieeConst;
    class KivNboAttrLogSa;

    explicit Entity(Name name);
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
    EntityId entityId() const;
    // The live entity with that id, or null.
    static Ptr<Entity> entityOfId(EntityId id);

private:
    Name name_;
    Entity* parent_ = nullptr;
    AttributeId parentAttrId_ = 0;
    mutable EntityId id_ = 0;
};

// The base of attribute-log state adapters (replication). Observers whose
// reactor is one are linked at the head of an entity's observer list.
class KIV_EXPORT Entity::KivNboAttrLogSa : public PtrInterface {
public:
    ~KivNboAttrLogSa() override;
};

} // namespace Kiv
