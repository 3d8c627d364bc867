// What the library's generic interfaces share: unpacking of keys, values
// and argument lists, the entity interface with its adapter (construction,
// activation, zombie state, destruction), the forwarding of a change and
// the handling of deferred notifications.
//
// Guarantees:
//   - Arguments reads a request's List_ strictly by position and raises
//     every refusal (missing list, missing or null value, wrong type, extra
//     element) before the caller changes anything;
//   - an EntityGenericIf holds its entity counted (as its notifier) and its
//     adapter counted; the adapter is a weak observer of the entity and
//     knows its interface uncounted, so neither keeps the other's holder
//     alive; destroying the interface unregisters the adapter.
//
// Ownership: see above; descriptors are named uncounted.
//
// WARNING: single-threaded, on the entity's activity thread.
//
//   Arguments args(value.ptr(), "gpo");
//   Kiv::Name name = args.value<Kiv::Name>("name", Kiv::Builtin<Kiv::Name>::_fwkType());
//   Kiv::Ptr<Fru::Ham> ham = args.ref<Fru::Ham>("ham", Fru::Ham::_fwkType());
//   args.end();                                   // "gpo" when an element is left
#pragma once

#include <Kiv/Builtin.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/ValidPtr.h>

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

inline Ptr<KivType const> typePtr(KivType const* type) { return Ptr<KivType const>(type); }

// The value a generic interface holds, as `type` (refused by its valuePtr).
template <class T>
T const& valueOf(GenericIf const& gi, KivType const* type) {
    return *static_cast<T const*>(gi.valuePtr(typePtr(type)));
}
// The object a generic interface wraps, as `type`; null for a null interface.
template <class T>
Ptr<T> refOf(GenericIf const* gi, KivType const* type) {
    if (!gi) return nullptr;
    auto* object = static_cast<Kiv::PtrInterface*>(gi->valuePtr(typePtr(type)));
    return Ptr<T>(dynamic_cast<T*>(object));
}
// A required key or value: null raises the type exception with `name`.
template <class T>
T const& requiredValue(GenericIf const* gi, char const* name, KivType const* type) {
    if (!gi) Kiv::throwTypeException(name);
    return valueOf<T>(*gi, type);
}

// A value interface of a field, through its descriptor.
template <class T>
Ptr<GenericIf> valueIf(KivType const* type, T const& value, bool isConst) {
    return type->genericIf(static_cast<void const*>(&value), isConst);
}
inline Ptr<GenericIf> u32If(unsigned int v, bool isConst) {
    return valueIf(Kiv::Builtin<unsigned int>::_fwkType(), v, isConst);
}
inline Ptr<GenericIf> boolIf(bool v, bool isConst) { return valueIf(Kiv::Builtin<bool>::_fwkType(), v, isConst); }

// The positional arguments of one request.
class Arguments {
public:
    // Refuses a missing list and any interface that is not a List_.
    Arguments(GenericIf const* list, String8 owner) : owner_(std::move(owner)) {
        if (!list || !dynamic_cast<GenericIf::List_ const*>(list)) Kiv::throwTypeException("Kiv::GenericIf::List_");
        queue_ = valueOf<GenericIf::List>(*list, GenericIf::List::_fwkType()).queue;
    }
    // The next element as a value: missing or null raises `name`.
    template <class T>
    T value(char const* name, KivType const* type) {
        Ptr<GenericIf> gi = next(name);
        if (!gi) Kiv::throwTypeException(name);
        return valueOf<T>(*gi, type);
    }
    // The next element as a reference: missing raises `name`, null is null.
    template <class T>
    Ptr<T> ref(char const* name, KivType const* type) {
        return refOf<T>(next(name).ptr(), type);
    }
    // Refuses what is left; the working copy is emptied.
    void end() {
        bool const extra = !queue_.empty();
        queue_.clear();
        if (extra) Kiv::throwUnknownArgException(owner_);
    }

private:
    Ptr<GenericIf> next(char const* name) {
        if (queue_.empty()) Kiv::throwTypeException(name);
        Ptr<GenericIf> gi = std::move(queue_.front());
        queue_.pop_front();
        return gi;
    }
    String8 owner_;
    std::deque<Ptr<GenericIf>> queue_;
};

// An operation attribute without arguments: code 0 with an empty List_ in
// key calls it.
template <class F>
Ptr<GenericIf> callOperation(Op op, GenericIf const* key, char const* name, F&& operation) {
    if (op.opId != Op::read) Kiv::throwOpNotSupportedException(name, op.opId, false);
    Arguments(key, name).end();
    operation();
    return nullptr;
}

// A read-only plain attribute: no key, code 0 only.
template <class F>
Ptr<GenericIf> readOnly(Op op, GenericIf const* key, char const* name, F&& read) {
    if (key) Kiv::throwBadIndexAttrException(name);
    if (op.opId != Op::read) Kiv::throwOpNotSupportedException(name, op.opId, false);
    return read();
}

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
            pendingAttrIdIs(id);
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
    // Construction: the adapter is made, registered, bound, made weak and
    // activated; then this interface takes the entity as its notifier.
    EntityGenericIf(E* entity, bool isConst) : Kiv::GenericIfEntity(isConst) {
        using Adapter = typename Self::GenericIf_Adapter_;
        Ptr<Adapter> adapter(new Adapter(static_cast<Self*>(this)));
        adapter->isRegisteredNotifieeIs(true);
        adapter->notifierIs(Ptr<Kiv::PtrInterface const>(entity));
        adapter->isWeakReferenceIs(true);
        adapter->hasNotificationActiveIs(true);
        adapter_ = Kiv::validPtr(Ptr<Kiv::PtrInterface::NotifieeConst>(adapter.ptr()));
        notifierIs(Ptr<Kiv::PtrInterface const>(entity));
    }
    ~EntityGenericIf() override {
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
};

// Every factory's last step: activated, or "null ValidPtr" for nothing.
template <class T>
Ptr<GenericIf> activated(T* gi) {
    Ptr<GenericIf> held(gi);
    Kiv::validPtr(held)->hasNotificationActiveIs(true);
    return held;
}

} // namespace Hardware::Sb820::internal
