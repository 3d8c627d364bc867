/*
 * Keeps a tree of nodes that mirrors which entity owns which, and reports changes from anywhere in
 * it to one reactor. Building a Node attaches its observer, then reads the entity's children and
 * collections and builds their nodes the same way. A change goes from the observer to
 * Node::changed, which first adds, replaces or drops nodes and then calls the reactor. Dropping a
 * node drops the subtree below it.
 */
#include "reflection/TreeWatch.h"

#include "reflection/GenericChange.h"
#include "reflection/GenericWalk.h"

#include <Kiv/GenericIf.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <map>
#include <string>
#include <utility>

namespace Hardware::Sb820 {

namespace {

using Kiv::GenericIf;
using Kiv::KivAttr;
using Kiv::Ptr;
using Op = GenericIf::AttributeOp;

bool isCollection(KivAttr const& a) { return genericAttributeKind(a) == GenericAttributeKind::collection; }
// Only these two kinds lead to nodes. Following other references as well could loop, since the
// Node constructor recurses without checking whether an entity is already watched.
bool isOwnedChild(KivAttr const& a) { return genericAttributeKind(a) == GenericAttributeKind::child; }

Kiv::Entity* entityOf(GenericIf const& gi) {
    auto const* e = dynamic_cast<Kiv::GenericIfEntity const*>(&gi);
    return e ? dynamic_cast<Kiv::Entity*>(e->ptrInterface()) : nullptr;
}

} // namespace

// One watched entity: its interface, the observer on it, and the nodes of
// what it owns, by attribute and member key text.
class TreeWatch::Node {
public:
    Node(Ptr<GenericIf> gi, TreeWatch::ChangeReactor const& reactor) : gi_(std::move(gi)), reactor_(reactor) {
        entity_ = entityOf(*gi_);
        observer_ = Ptr<Observer>(new Observer(this));
        observer_->isRegisteredNotifieeIs(true);
        observer_->notifierIs(Ptr<Kiv::PtrInterface const>(gi_.ptr()));
        type_ = gi_->valueType();
        if (!type_) return;
        for (Ptr<KivAttr> const& a : type_->attributes()) {
            if (isCollection(*a))
                members(*a);
            else if (isOwnedChild(*a))
                child(a->id());
        }
    }
    ~Node() {
        // Cleared first: the observer is counted and can outlive this node, and a notification
        // that arrives during or after the next steps must find no node to call.
        observer_->node_ = nullptr;
        observer_->isRegisteredNotifieeIs(false);
        observer_->notifierIs(nullptr);
    }
    Node(Node const&) = delete;
    Node& operator=(Node const&) = delete;

    std::size_t entities() const {
        // Counts nodes, this one included: an entity with two members that own nothing gives 1 + 1
        // + 1 = 3. An entity held under two keys counts twice.
        std::size_t n = 1;
        for (auto const& [key, node] : nodes_) n += node->entities();
        return n;
    }

private:
    struct Observer : GenericIf::NotifieeConst {
        explicit Observer(Node* n) : node_(n) {}
        void onAttribute(Kiv::AttributeId id) override {
            if (node_) node_->changed(id, nullptr);
        }
        void onAttribute(Kiv::AttributeId id, Ptr<GenericIf const> const& key) override {
            if (node_) node_->changed(id, key);
        }
        Node* node_;
    };
    using Key = std::pair<Kiv::AttributeId, std::string>;

    void changed(Kiv::AttributeId id, Ptr<GenericIf const> const& key) {
        // Follow the tree first, so that a reactor that walks it sees a
        // member that just came.
        if (KivAttr const* a = type_ ? type_->attribute(id) : nullptr) {
            GenericAttributeKind const kind = genericAttributeKind(*a);
            // With a key only that member is read again; without one the whole collection is
            // compared. An attribute of another kind leaves the tree alone and just reaches the
            // reactor.
            if (kind == GenericAttributeKind::collection && key)
                member(id, key);
            else if (kind == GenericAttributeKind::collection)
                members(*a);
            else if (kind == GenericAttributeKind::child)
                child(id);
        }
        if (entity_ && reactor_) reactor_(*entity_, id, key.ptr());
    }

    void watched(Key const& k, Ptr<GenericIf> const& gi) {
        auto it = nodes_.find(k);
        if (!gi || !entityOf(*gi)) {
            if (it != nodes_.end()) nodes_.erase(it);
            return;
        }
        // The same entity keeps its node, and with it the observers of its whole subtree.
        // Comparing addresses is sound because the old node's gi_ still holds its entity, so a new
        // entity cannot have taken over that address.
        if (it != nodes_.end() && it->second->entity_ == entityOf(*gi)) return;
        // The right side is evaluated first, so the new node is complete before the old one is
        // destroyed; if building it throws, the old one stays.
        nodes_[k] = std::make_unique<Node>(gi, reactor_);
    }

    void child(Kiv::AttributeId id) {
        Ptr<GenericIf> gi;
        try {
            gi = gi_->attributeOp({id, Op::read}, nullptr, nullptr);
        } catch (Kiv::Exception const&) {
            // Not answered by this interface: nothing to watch.
        }
        // After a failed read gi is still null, which makes watched() drop the node kept for this
        // child.
        watched({id, std::string()}, gi);
    }

    void member(Kiv::AttributeId id, Ptr<GenericIf const> const& key) {
        Ptr<GenericIf> gi;
        try {
            gi = gi_->attributeOp({id, Op::read}, key, nullptr);
        } catch (Kiv::Exception const&) {
            // Gone, or a key this collection does not take.
        }
        // The key text must be formed as in members(), or the two would keep separate nodes for
        // one member.
        watched({id, key->strRep().str()}, gi);
    }

    // Every member again (a change of the whole collection).
    void members(KivAttr const& a) {
        // The members are collected before nodes_ is touched, so an iteration that throws leaves
        // the existing nodes as they were.
        std::map<Key, Ptr<GenericIf>> now;
        GenericIf::AttributeIteratorConst it = gi_->attributeIteratorConst(a.id());
        try {
            for (; gi_->attributeIterator_nonNull(it); gi_->attributeIterator_iterInc(it)) {
                Ptr<GenericIf const> key = gi_->attributeIterator_iterKey(it);
                if (key) now[{a.id(), key->strRep().str()}] = gi_->attributeIterator_iterObj(it);
            }
        } catch (...) {
            gi_->attributeIterator_iterDel(it);
            throw;
        }
        gi_->attributeIterator_iterDel(it);
        // Drops this attribute's nodes whose key is gone and leaves those of other attributes.
        // With nodes a, b and members b, c, this erases a; the loop below then keeps b and builds
        // c.
        for (auto i = nodes_.begin(); i != nodes_.end();)
            i = i->first.first == a.id() && !now.count(i->first) ? nodes_.erase(i) : std::next(i);
        for (auto const& [k, gi] : now) watched(k, gi);
    }

    Ptr<GenericIf> gi_;
    Ptr<Kiv::KivType const> type_;    // what the interface reads: an entity's type stays
    Kiv::Entity* entity_ = nullptr;   // held through gi_
    TreeWatch::ChangeReactor const& reactor_;
    Ptr<Observer> observer_;
    std::map<Key, std::unique_ptr<Node>> nodes_;
};

TreeWatch::TreeWatch(Kiv::Ptr<Kiv::Entity> const& root, ChangeReactor reactor) : reactor_(std::move(reactor)) {
    Ptr<GenericIf> gi = Kiv::KivType::genericIf(root.ptr(), true);
    // Built in the body because root_ is declared before reactor_ and would be initialized ahead
    // of it, while the nodes refer to reactor_. Without an interface root_ stays null and
    // entities() gives 0.
    if (gi) root_ = std::make_unique<Node>(gi, reactor_);
}

TreeWatch::~TreeWatch() = default;

std::size_t TreeWatch::entities() const { return root_ ? root_->entities() : 0; }

std::string changeText(Kiv::Entity const& entity, Kiv::AttributeId attribute, Kiv::GenericIf const* key) {
    return changeText(genericChange(entity, attribute, key));
}

} // namespace Hardware::Sb820
