/*
 * Named objects in a tree of parents, with paths built by recursing up to the root. A child "b"
 * under root "a", held in attribute "kids", has the uriPath "/a/kids/b" and the fullName "a/b".
 */
#include <Kiv/Entity.h>
#include <Kiv/Format.h>

namespace Kiv {

Entity::Entity(Name&& name) : name_(std::move(name)) {}
Entity::Entity(Name const& name) : name_(name) {}

Entity::~Entity() = default;

void Entity::parentIs(Ptr<Entity> const& parent) {
    // Setting the same parent again does not call handleParent.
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
    return attrNameOr(attrTable, id, [id] { return format("attribute%u", id); });
}

Ptr<Entity> Entity::entityOfId(EntityId id) {
    Ptr<PtrInterface> object = kivObjectOfId(id);
    // An id that belongs to an object other than an entity gives null.
    return Ptr<Entity>(dynamic_cast<Entity*>(object.ptr()));
}

} // namespace Kiv
