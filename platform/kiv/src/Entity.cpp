#include <Kiv/Entity.h>
#include <Kiv/Format.h>

#include <unordered_map>

namespace Kiv {
namespace {

struct EntityIds {
    EntityId next = 1;
    std::unordered_map<EntityId, Entity*> live;
};
EntityIds& entityIds() {
    static EntityIds* ids = new EntityIds;   // outlives every static entity
    return *ids;
}

} // namespace

Entity::Entity(Name name) : name_(std::move(name)) {}

Entity::~Entity() {
    if (id_) entityIds().live.erase(id_);
}

void Entity::parentIs(Ptr<Entity> const& parent) {
    if (parent.ptr() == parent_) return;
    parent_ = parent.ptr();
    handleParent(parent);
}

void Entity::handleParent(Ptr<Entity> const&) {}

String8 Entity::parentAttr() const {
    return parent_ ? parent_->attributeString(parentAttrId_) : String8();
}

String8 Entity::uriPath() const {
    if (!parent_) return "/" + name_;
    return parent_->uriPath() + "/" + parentAttr() + "/" + name_;
}

String8 Entity::fullName() const {
    if (!parent_) return name_;
    return parent_->fullName() + "/" + name_;
}

String8 Entity::attributeString(AttributeId id) const {
    switch (id) {
    case FrameworkAttr::zeroReferences: return "zeroReferences";
    case FrameworkAttr::isNondestructing: return "isNondestructing";
    case FrameworkAttr::name: return "name";
    case FrameworkAttr::kivHasAttrLogInterface: return "kivHasAttrLogInterface";
    default: return format("attribute%u", id);
    }
}

EntityId Entity::entityId() const {
    if (!id_) {
        EntityIds& ids = entityIds();
        id_ = ids.next++;
        ids.live.emplace(id_, const_cast<Entity*>(this));
    }
    return id_;
}

Ptr<Entity> Entity::entityOfId(EntityId id) {
    EntityIds& ids = entityIds();
    auto it = ids.live.find(id);
    return it == ids.live.end() ? nullptr : Ptr<Entity>(it->second);
}

Entity::KivNboAttrLogSa::~KivNboAttrLogSa() = default;

} // namespace Kiv
