/*
 * Checks names, paths and lookup by id. A child's parent attribute gets its text from the parent's
 * attributeString, so the URI path needs both objects, while the full name joins the names alone.
 * An id finds its entity only while that entity lives.
 */
#include <Kiv/Entity.h>

#include <gtest/gtest.h>

namespace {

constexpr Kiv::AttributeId gpoAttr = 259;

struct Root : Kiv::Entity {
    using Kiv::Entity::Entity;
    Kiv::String8 attributeString(Kiv::AttributeId id) const override {
        return id == gpoAttr ? Kiv::String8("gpo") : Kiv::Entity::attributeString(id);
    }
};

TEST(Entity, PathsFollowTheParentLink) {
    Kiv::Ptr<Root> root(new Root("sb820"));
    Kiv::Ptr<Kiv::Entity> child(new Kiv::Entity("fan0"));
    EXPECT_EQ(root->fullName(), "sb820");
    EXPECT_EQ(root->uriPath(), "/sb820");
    EXPECT_EQ(root->parentAttr(), "");

    child->parentAttrIdIs(gpoAttr);
    child->parentIs(root);
    EXPECT_EQ(root->references(), 1u) << "the parent link is uncounted";
    EXPECT_EQ(child->parent(), root);
    EXPECT_EQ(child->parentAttrId(), gpoAttr);
    EXPECT_EQ(child->parentAttr(), "gpo");
    EXPECT_EQ(child->fullName(), "sb820/fan0");
    EXPECT_EQ(child->uriPath(), "/sb820/gpo/fan0");
    EXPECT_EQ(root->attributeString(Kiv::Entity::AttrId::isNondestructing), "isNondestructing");

    child->parentIs(nullptr);
    EXPECT_EQ(child->fullName(), "fan0");
    EXPECT_FALSE(child->parent());
}

TEST(Entity, EntityOfIdFindsLiveEntitiesOnly) {
    Kiv::Ptr<Kiv::Entity> e(new Kiv::Entity("e"));
    Kiv::EntityId id = e->entityId();
    EXPECT_EQ(e->entityId(), id);
    EXPECT_EQ(Kiv::Entity::entityOfId(id), e);

    // Other counted objects have ids too, so the id of a live object that is no Entity must find
    // nothing.
    struct NotAnEntity : Kiv::PtrInterface {};
    Kiv::Ptr<NotAnEntity> object(new NotAnEntity);
    EXPECT_FALSE(Kiv::Entity::entityOfId(object->kivObjectId()));

    // This drops the last reference, which ends the entity; its id then finds nothing.
    e = nullptr;
    EXPECT_FALSE(Kiv::Entity::entityOfId(id));
}

} // namespace
