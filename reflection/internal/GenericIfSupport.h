// What the library's generic interfaces share: the request helpers of
// Kiv/GenericIfRequests.h, the entity interface with its adapter (construction,
// activation, zombie state, destruction), the forwarding of a change and
// the handling of deferred notifications.
//
// Guarantees:
//   - an EntityGenericIf holds its entity counted (as its notifier) and its
//     adapter counted; the adapter is a weak observer of the entity and
//     knows its interface uncounted, so neither keeps the other's holder
//     alive; destroying the interface unregisters the adapter.
//
// Ownership: see above; descriptors are named uncounted.
//
// WARNING: single-threaded, on the entity's activity thread.
//
//   class Sb820Gpo::GenericIf_ final : public internal::EntityGenericIf<Sb820Gpo::GenericIf_, Sb820Gpo> { ... };
#pragma once

#include <Kiv/Builtin.h>
#include <Kiv/GenericIf.h>
#include <Kiv/GenericIfRequests.h>
#include <Kiv/KivType.h>
#include <Kiv/ValidPtr.h>
#include <Kiv/ValueGenericIf.h>

#include <cstdint>
#include <deque>
#include <utility>

namespace Hardware::Sb820::internal {

using Kiv::AttributeId;
using Kiv::GenericIf;
using Kiv::KivType;
using Kiv::Ptr;
using Kiv::String8;
using Op = Kiv::GenericIf::AttributeOp;

using Kiv::Arguments;
using Kiv::boolIf;
using Kiv::callOperation;
using Kiv::readOnly;
using Kiv::refOf;
using Kiv::requiredValue;
using Kiv::typePtr;
using Kiv::u32If;
using Kiv::valueIf;
using Kiv::valueOf;

// The typed observer an entity interface registers with its entity; Derived
// overrides the typed callbacks and forwards them to its interface.
template <class Gi, class TypedNotifiee>
class GenericIfAdapter : public TypedNotifiee {
public:
    explicit GenericIfAdapter(Gi* gi) : gi_(gi) {}
    Gi* genericIf() const { return gi_; }
    void genericIfGone() { gi_ = nullptr; }

    void hasNotificationActiveIs(bool active) override {
        if (active == this->hasNotificationActive()) return;
        Kiv::PtrInterface::NotifieeConst::hasNotificationActiveIs(active);
        if (gi_ && !this->kivMarkedForDeletion()) gi_->hasNotificationActiveIs(active);
    }
    Ptr<Kiv::PtrInterface> kivReactor() const override { return Ptr<Kiv::PtrInterface>(gi_); }
    Kiv::PtrInterface::NotifieeConst* kivRawReactor() const override { return gi_; }
    void onNotificationException(AttributeId id) override {
        if (gi_) gi_->Kiv::PtrInterface::NotifieeConst::onNotificationException(id);
    }
    void onZeroReferences() override {
        if (gi_) gi_->Kiv::PtrInterface::NotifieeConst::onZeroReferences();
        hasNotificationActiveIs(false);
    }
    void kivDoZombieReactors(bool zombie) override {
        if (zombie == this->kivMarkedForDeletion()) return;
        if (this->notifierRaw()) hasNotificationActiveIs(!zombie);
        this->kivMarkedForDeletionIs(zombie);
    }

private:
    Gi* gi_;
};

// The forwarded attributes of an entity type, in the order a pass over all
// attributes handles them; pending is the adapter's count for a keyed
// collection, null for a plain attribute.
struct Forwarded {
    AttributeId id;
    bool keyed;
};

// The entity interface of entity type E. Self (the type's GenericIf_)
// supplies:
//   class GenericIf_Adapter_                 its adapter (a GenericIfAdapter)
//   static constexpr Forwarded forwarded[]   the forwarded attributes
//   std::uint8_t* pendingOf(AttributeId)      a keyed collection's count
//   void forwardStoredKey(AttributeId)        the keyed handler, stored key
template <class Self, class E>
class EntityGenericIf : public Kiv::GenericIfEntity {
public:
    E* object() const { return static_cast<E*>(const_cast<Kiv::PtrInterface*>(notifierRaw())); }
    Kiv::PtrInterface* ptrInterface() const override { return const_cast<Kiv::PtrInterface*>(notifierRaw()); }
    auto* adapter() const { return static_cast<typename Self::GenericIf_Adapter_*>(adapter_.ptr()); }

    Ptr<KivType const> valueType() const override { return typePtr(E::_fwkType()); }
    // Its own type or any registered ancestor of it.
    void* valuePtr(Ptr<KivType const> const& type) const override {
        if (!type || !E::_fwkType()->isA(type.ptr())) Kiv::throwTypeException(E::_fwkType()->name());
        return static_cast<void*>(ptrInterface());
    }
    Ptr<GenericIf> genericIfClone() const override { return Self::make(object(), isConst()); }

    // The adapter follows first, then this interface holds the notifier
    // (counted) and stays off any list: it is fed by its adapter only.
    void notifierIs(Ptr<Kiv::PtrInterface const> const& notifier) override {
        if (adapter_) adapter()->notifierIs(notifier);
        Kiv::PtrInterface::NotifieeConst::notifierIs(notifier);
        isRegisteredNotifieeIs(false);
    }
    void hasNotificationActiveIs(bool active) override {
        if (active == hasNotificationActive()) return;
        Kiv::PtrInterface::NotifieeConst::hasNotificationActiveIs(active);
        if (adapter_) adapter()->hasNotificationActiveIs(active);
    }
    void kivDoZombieReactors(bool zombie) override {
        if (zombie == kivMarkedForDeletion()) return;
        if (adapter_) adapter()->kivDoZombieReactors(zombie);
        kivMarkedForDeletionIs(zombie);
    }

    // A value interface of an unsigned 32-bit read, recycled (see
    // Kiv::RecycledValueGenericIf).
    Ptr<GenericIf> recycledU32(unsigned int v) const {
        return u32Reads_.make(Kiv::Builtin<unsigned int>::_fwkType(), v, isConst());
    }

    // ---- forwarding (called by the adapter)

    void forward(AttributeId id) {
        if (kivOnAttribute(id, nullptr)) return;
        actsm();
        if (id != Kiv::Entity::AttrId::isNondestructing) onAttribute(id);
    }
    template <class K>
    void forwardKeyed(AttributeId id, KivType const* keyType, K const& key, std::uint8_t& pending) {
        if (kivOnAttribute(id, &pending)) return;
        actsm();
        Ptr<GenericIf const> k(valueIf(keyType, key, isConst()));
        GenericIf::onAttribute(id, k);
    }
    using GenericIf::onAttribute;

    void handleNotification(Kiv::ActivityConfig* config) override {
        AttributeId const id = pendingAttrId();
        pendingAttrIdIs(0);
        Kiv::ActivityStateMachine* sm = actsm();
        if (id == allAttributes || id == allAttributesForced) {
            pendingAttrIdIs(allAttributes);   // the framework's pass over all attributes
            Kiv::GenericIfEntity::handleNotification(config);
            for (Forwarded const& f : Self::forwarded) {
                Kiv::redispatch(sm);
                handleOne(f, id == allAttributesForced);
            }
            return;
        }
        for (Forwarded const& f : Self::forwarded)
            if (f.id == id) return handleOne(f, false);
        pendingAttrIdIs(id);
        Kiv::GenericIfEntity::handleNotification(config);
    }

protected:
    EntityGenericIf(E*, bool isConst) : Kiv::GenericIfEntity(isConst) {}

    // The rest of construction, once the interface is whole: the adapter is
    // made, registered, bound, made weak and activated; then this interface
    // takes the entity as its notifier; last, the interface is activated.
    static Ptr<GenericIf> bound(Self* made, E* entity) {
        Ptr<Self> gi(made);
        using Adapter = typename Self::GenericIf_Adapter_;
        Ptr<Adapter> adapter(new Adapter(made));
        adapter->isRegisteredNotifieeIs(true);
        adapter->notifierIs(Ptr<Kiv::PtrInterface const>(entity));
        adapter->isWeakReferenceIs(true);
        adapter->hasNotificationActiveIs(true);
        gi->adapter_ = Kiv::validPtr(Ptr<Kiv::PtrInterface::NotifieeConst>(adapter.ptr()));
        gi->notifierIs(Ptr<Kiv::PtrInterface const>(entity));
        gi->hasNotificationActiveIs(true);
        return Ptr<GenericIf>(gi.ptr());
    }
    ~EntityGenericIf() override {
        if (!adapter_) return;
        adapter()->isWeakReferenceIs(false);
        adapter()->notifierIs(nullptr);
        adapter()->genericIfGone();
        adapter_ = nullptr;
    }

private:
    void handleOne(Forwarded const& f, bool forced) {
        if (!f.keyed) return forward(f.id);
        std::uint8_t* pending = static_cast<Self*>(this)->pendingOf(f.id);
        std::uint8_t const count = *pending;
        *pending = 0;
        if (forced || count > 1)
            onAttribute(f.id);
        else if (count == 1)
            static_cast<Self*>(this)->forwardStoredKey(f.id);
    }

    Ptr<Kiv::PtrInterface::NotifieeConst> adapter_;
    mutable Kiv::RecycledValueGenericIf<unsigned int> u32Reads_;
};

// Every factory's last step: activated, or "null ValidPtr" for nothing.
template <class T>
Ptr<GenericIf> activated(T* gi) {
    Ptr<GenericIf> held(gi);
    Kiv::validPtr(held)->hasNotificationActiveIs(true);
    return held;
}

} // namespace Hardware::Sb820::internal

#include <Kiv/TextForms.h>

namespace Hardware::Sb820::internal {

// The descriptors' object factories: an object of another type, or none,
// gives null.
template <class Gi, class E>
Ptr<GenericIf> genericIfOf(Kiv::PtrInterface* object, bool isConst) {
    return Gi::make(dynamic_cast<E*>(object), isConst);
}
// The object a reference text names, wrapped; a text naming nothing gives null.
template <class E>
Ptr<GenericIf> genericIfOfText(String8 const& text, bool isConst) {
    Ptr<E> object = Kiv::strepToValue<Ptr<E>>(text);
    return KivType::genericIf(object.ptr(), isConst);
}

} // namespace Hardware::Sb820::internal
