// Kiv::KivNboAttrLogSaAdapter: the adapter notifiee of a generated state
// adapter; the lifecycle steps (Kiv::attrLogSa) that every state adapter
// (T::KivNboAttrLogSa) takes with it; and Kiv::KivNboAttrLogSaLifecycle, the
// base template that takes them for an adapter. Written once for the
// platform's base adapters and for the adapters derived from them.
//
// An adapter notifiee (T::KivNboAttrLogSa::KivNboAttrLogSaAdapter_) is the
// registered observer of one entity on behalf of one state adapter: its raw
// reactor is the state adapter, so the entity's observer list keeps it at
// the head and every change reaches the state adapter first.
//
// Guarantees:
//   - made registered, bound to the entity and weak: it never keeps the
//     entity alive, and holds its state adapter uncounted (the state
//     adapter holds it, counted, and clears the back pointer as it goes);
//     without a state adapter it reacts for itself;
//   - deactivating keeps the registration state in option bit 19 and
//     unregisters; activating registers again only if it was registered;
//     either is passed on to the state adapter unless marked for deletion;
//   - a zombie (kivDoZombieReactors(true)) is deactivated, and undone by
//     kivDoZombieReactors(false); asking twice acts once;
//   - an unregistered notifiee never reaches through a pointer to an entity
//     that has gone: it checks by object id before it lets go or switches.
//
// Sa is the state adapter class, NotifieeT the entity type's Notifiee. The
// attribute callbacks are the derived class's: each calls the state
// adapter's handler of the same name when the back pointer is set.
//
// Runs on the entity's activity thread, like the entity's other observers.
//
//   class LedBlock::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
//       : public Kiv::KivNboAttrLogSaAdapter<LedBlock::KivNboAttrLogSa, LedBlock::Notifiee> {
//       void onIsNondestructing() override { if (auto* sa = kivRawSa()) sa->onIsNondestructing(); }
//   };
//   LedBlock::KivNboAttrLogSa::KivNboAttrLogSa(bits, e, n, out, owner)
//       : Kiv::Entity::KivNboAttrLogSa(bits, n, out, owner) {
//       Kiv::attrLogSa::stateAdapterBound<KivNboAttrLogSaAdapter_>(*this, e,
//                                                [this](auto a) { adapter_ = std::move(a); });
//   }
#pragma once

#include <Kiv/AdapterBlock.h>
#include <Kiv/CastMemo.h>
#include <Kiv/Exception.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>

#include <cstddef>
#include <utility>

namespace Kiv {

template <class Sa, class NotifieeT>
class KivNboAttrLogSaAdapter : public NotifieeT {
public:
    // Registered, weak, bound to the entity; the state adapter is the reactor.
    KivNboAttrLogSaAdapter(Ptr<PtrInterface const> const& entity, Sa* sa) : sa_(sa) {
        // Weak before binding: the entity's count is never touched.
        this->isWeakReferenceIs(true);
        this->isRegisteredNotifieeIs(true);
        this->notifierIs(entity);
    }
    ~KivNboAttrLogSaAdapter() override = default;

    // Made inside its state adapter's block (Kiv::AdapterBlock) when there is
    // room, else on its own; either way it keeps its own end of life.
    static void* operator new(std::size_t size, AdapterBlock::In in) { return AdapterBlock::residentStorage(size, in); }
    static void operator delete(void* p, AdapterBlock::In) noexcept { AdapterBlock::released(p); }
    static void* operator new(std::size_t size) { return AdapterBlock::ownStorage(size); }
    static void operator delete(void* p) noexcept { AdapterBlock::released(p); }

    void notifierIs(Ptr<PtrInterface const> const& notifier) override {
        PtrInterface const* const before = this->notifierRaw();
        NotifieeT::notifierIs(notifier);
        if (this->notifierRaw() != before) notifierIdKept();
    }
    void isRegisteredNotifieeIs(bool registered) const override {
        bool const before = this->isRegisteredNotifiee();
        NotifieeT::isRegisteredNotifieeIs(registered);
        if (this->isRegisteredNotifiee() != before) notifierIdKept();
    }
    // A weak notifiee that is not registered is not on the entity's list, so
    // the entity's destruction cannot tell it: before it lets go of its
    // notifier it checks, by id, that the entity still lives, and otherwise
    // forgets it without touching it. The id is taken only then, as the
    // notifiee leaves the list or binds off it, while the entity surely lives.
    void kivNotifierForgottenIfGone() {
        if (this->isRegisteredNotifiee() || !this->notifierRaw()) return;
        if (PtrInterface::kivObjectOfId(notifierId_)) return;
        this->notifierGoneIs();
        notifierId_ = 0;
    }

    Ptr<PtrInterface> kivReactor() const override { return Ptr<PtrInterface>(kivRawReactor()); }
    PtrInterface::NotifieeConst* kivRawReactor() const override {
        // Without its adapter (while it goes) the notifiee reacts for itself.
        if (sa_) return sa_;
        return const_cast<KivNboAttrLogSaAdapter*>(this);
    }
    Ptr<Sa const> kivReactorAdapter() const { return Ptr<Sa const>(sa_); }
    Ptr<Sa> kivReactorAdapter() { return Ptr<Sa>(sa_); }
    void kivReactorAdapterIs(Sa* sa) {
        if (sa != sa_) sa_ = sa;
    }

    void hasNotificationActiveIs(bool active) override {
        if (active == this->hasNotificationActive()) return;
        kivNotifierForgottenIfGone();
        NotifieeT::hasNotificationActiveIs(active);
        if (sa_ && !this->kivMarkedForDeletion()) sa_->hasNotificationActiveIs(active);
    }
    void kivDoZombieReactors(bool zombie) override { NotifieeT::kivDoZombieReactors(zombie); }
    // The entity lost its last reference: the state adapter leaves its
    // stream (which may drop the demultiplexer's hold on it, so it is held
    // here for the call), then this notifiee goes quiet.
    void onZeroReferences() override {
        Ptr<Sa> keep(sa_);
        if (sa_) sa_->Entity::KivNboAttrLogSa::onZeroReferences();
        hasNotificationActiveIs(false);
    }
    void onNotificationException(AttributeId id) override {
        if (sa_) sa_->Entity::KivNboAttrLogSa::onNotificationException(id);
    }
    using NotifieeT::onNotificationException;

protected:
    Sa* kivRawSa() const { return sa_; }

private:
    // After a change of notifier or of registration, when the notifier (new,
    // or just left) is surely alive.
    void notifierIdKept() const {
        PtrInterface const* const n = this->notifierRaw();
        notifierId_ = n && !this->isRegisteredNotifiee() ? n->kivObjectId() : 0;
    }

    Sa* sa_;   // uncounted: the state adapter holds this notifiee
    mutable ObjectId notifierId_ = 0;   // the notifier's, while bound off its list
};

// The lifecycle of a state adapter (Sa) with its adapter notifiee (A).
namespace attrLogSa {

using Kiv_BitSet = PtrInterface::NotifieeConst::Kiv_BitSet;

// The static factory of a state adapter class Sa: made, activated, counted.
// A null entity is refused ("null ValidPtr").
template <class Sa, class E>
Ptr<Sa> newStateAdapter(Kiv_BitSet bits, Ptr<E> const& entity, unsigned int n, Ptr<NboAttrLog::Out> const& out,
                        PtrInterface* owner) {
    static_assert(alignof(Sa) <= AdapterBlock::alignment);
    if (!entity) throwRangeException("null ValidPtr");
    // One block for the adapter and the notifiees its constructor makes.
    Ptr<Sa> sa(new (AdapterBlock::Room{Sa::kivNotifieeRoom()}) Sa(bits, entity, n, out, owner));
    sa->hasNotificationActiveIs(true);
    return sa;
}

// The static factory of an adapter notifiee class A for its state adapter.
template <class A, class E, class Sa>
Ptr<A> newAdapterNotifiee(Ptr<E> const& entity, Ptr<Sa> const& sa) {
    Ptr<A> a(new (AdapterBlock::In{sa.ptr()}) A(entity, sa.ptr()));
    a->hasNotificationActiveIs(true);
    return a;
}

// Construction after the base: the adapter notifiee is made and stored
// (through `adapterIs`), the adapter goes weak when bit 6 asks for it, and
// binds to the entity. The adapter itself is never a registered notifiee.
template <class A, class Sa, class E, class Store>
void stateAdapterBound(Sa& sa, Ptr<E> const& entity, Store adapterIs) {
    auto self = countedThis(&sa);   // not held yet: the notifiee must not drop it
    adapterIs(A::KivNboAttrLogSaAdapter_Is(entity, self.ptr()));
    if (sa.kiv_bitSet().test(PtrInterface::NotifieeConst::weakReferenceBit)) sa.isWeakReferenceIs(true);
    sa.PtrInterface::NotifieeConst::isRegisteredNotifieeIs(false);
    sa.notifierIs(entity);
}

// Given by a derived state adapter to its base adapter's constructor: every
// notification reaches the adapter through the derived adapter's notifiee,
// so the base's own is made as baseNotifieeUnbound leaves it (weak, off the
// entity's list, bound to nothing) without ever joining the list.
struct RoutedByDerived {};
inline constexpr RoutedByDerived routedByDerived{};

// Construction of a base adapter under RoutedByDerived: the adapter notifiee
// is made unbound and stored (through `adapterIs`), the adapter goes weak
// when bit 6 asks for it and records the entity as its notifier; the
// derived adapter binds its own notifiee next.
template <class A, class Sa, class E, class Store>
void stateAdapterRouted(Sa& sa, Ptr<E> const& entity, Store adapterIs) {
    auto self = countedThis(&sa);   // not held yet: the notifiee must not drop it
    Ptr<A> a = A::KivNboAttrLogSaAdapter_Is(nullptr, self.ptr());
    a->isRegisteredNotifieeIs(false);
    adapterIs(std::move(a));
    if (sa.kiv_bitSet().test(PtrInterface::NotifieeConst::weakReferenceBit)) sa.isWeakReferenceIs(true);
    sa.PtrInterface::NotifieeConst::isRegisteredNotifieeIs(false);
    sa.notifierEntityIs(entity.ptr());
}

// A base adapter's own notifiee, when a derived adapter routes the entity's
// notifications through its own: off the entity's list and bound to
// nothing, so every change reaches the adapter once and the unused
// notifiee never points at the entity.
template <class BaseNotifiee>
void baseNotifieeUnbound(BaseNotifiee* n) {
    if (!n) return;
    n->isRegisteredNotifieeIs(false);
    n->notifierIs(nullptr);
}

// Activation: the base first (the framework's, or a base adapter's), then
// the adapter notifiee.
template <class Base, class Sa, class A>
void stateAdapterActiveIs(Sa& sa, A* adapter, bool active) {
    if (active == sa.hasNotificationActive()) return;
    sa.Base::hasNotificationActiveIs(active);
    if (adapter) adapter->hasNotificationActiveIs(active);
}

template <class Sa, class A>
void stateAdapterZombieIs(Sa& sa, A* adapter, bool zombie) {
    if (zombie == sa.kivMarkedForDeletion()) return;
    if (adapter) adapter->kivDoZombieReactors(zombie);
    sa.kivMarkedForDeletionIs(zombie);
}

// The notifier: the adapter notifiee's first, then the adapter's own
// (uncounted; an object that is not an E counts as none).
template <class E, class Sa, class A>
void stateAdapterNotifierIs(Sa& sa, A* adapter, Ptr<PtrInterface const> const& n) {
    if (adapter) adapter->notifierIs(n);
    sa.notifierEntityIs(const_cast<E*>(castMemo<E const, Sa>(n.ptr())));
    sa.PtrInterface::NotifieeConst::isRegisteredNotifieeIs(false);
}

// Destruction: the adapter notifiee leaves the entity and forgets the
// adapter; the adapter's slot is empty before any of it runs.
template <class Sa, class A>
void stateAdapterUnbound(Sa& sa, Ptr<A>& adapter) {
    sa.isWeakReferenceIs(false);
    Ptr<A> a = std::move(adapter);
    adapter = nullptr;
    if (!a) return;
    // A notifiee still on the entity's list has a live notifier: only one
    // that was off it must check by id before it lets go. Unbinding takes a
    // registered one off the list, so it never needs the id.
    if (!a->isRegisteredNotifiee()) a->kivNotifierForgottenIfGone();
    a->notifierIs(nullptr);
    a->isRegisteredNotifieeIs(false);
    a->kivReactorAdapterIs(nullptr);
}

} // namespace attrLogSa

// The lifecycle of a state adapter Sa of entity type E, written once: the
// static factory, the adapter notifiee it holds counted (a
// KivNboAttrLogSaAdapter<Sa, NotifieeT>), activation, zombie, the notifier,
// destruction, and its flow-outs, made as and seen as Sa::FlowOut. Base is
// Entity::KivNboAttrLogSa, or the state adapter of E's base type. Sa's
// constructor, once its bases are built, calls
// notifieeBound<Sa::KivNboAttrLogSaAdapter_>(entity).
//
//   class Fru::Gpo::KivNboAttrLogSa
//       : public Kiv::KivNboAttrLogSaLifecycle<Gpo::KivNboAttrLogSa, Gpo, Gpo::Notifiee> { ... };
//   Gpo::KivNboAttrLogSa::KivNboAttrLogSa(bits, gpo, n, out, owner) : KivNboAttrLogSaLifecycle(bits, n, out, owner) {
//       notifieeBound<KivNboAttrLogSaAdapter_>(gpo);
//   }
template <class Sa, class E, class NotifieeT, class Base = Entity::KivNboAttrLogSa>
class KivNboAttrLogSaLifecycle : public Base {
public:
    // Made, activated, counted; a null entity is refused ("null ValidPtr").
    static Ptr<Sa> KivNboAttrLogSaIs(PtrInterface::NotifieeConst::Kiv_BitSet bits, Ptr<E> const& entity,
                                     unsigned int n, Ptr<NboAttrLog::Out> const& out, PtrInterface* channelOwner) {
        return attrLogSa::newStateAdapter<Sa>(bits, entity, n, out, channelOwner);
    }

    // The flow-out, seen as Sa's own (Sa::FlowOut); null when there is none.
    auto* flowOut() const { return castMemo<typename Sa::FlowOut, Sa>(StreamAdapter::flowOut().ptr()); }
    // Every flow-out of this adapter is an Sa::FlowOut.
    Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out, ConnectDesc const& desc, bool flag,
                                       AttributeId start) override {
        return Ptr<NboAttrLog::FlowOut>(new typename Sa::FlowOut(out, this, desc, flag, start));
    }

    void hasNotificationActiveIs(bool active) override {
        attrLogSa::stateAdapterActiveIs<Base>(*this, notifiee_.ptr(), active);
    }

    // The bytes the factory keeps in the adapter's block for the adapter
    // notifiees its constructor makes: Sa's own, and its base adapter's.
    static constexpr std::size_t kivNotifieeRoom() {
        std::size_t room = AdapterBlock::residentRoom(sizeof(typename Sa::KivNboAttrLogSaAdapter_));
        if constexpr (requires { Base::kivNotifieeRoom(); }) room += Base::kivNotifieeRoom();
        return room;
    }
    // An adapter's storage is an AdapterBlock, shared with its notifiees.
    static void* operator new(std::size_t size, AdapterBlock::Room room) {
        return AdapterBlock::adapterStorage(size, room.bytes);
    }
    static void operator delete(void* p, AdapterBlock::Room) noexcept { AdapterBlock::released(p); }
    static void* operator new(std::size_t size) { return AdapterBlock::ownStorage(size); }
    static void operator delete(void* p) noexcept { AdapterBlock::released(p); }
    void kivDoZombieReactors(bool zombie) override { attrLogSa::stateAdapterZombieIs(*this, notifiee_.ptr(), zombie); }
    void notifierIs(Ptr<PtrInterface const> const& notifier) override {
        attrLogSa::stateAdapterNotifierIs<E>(*this, notifiee_.ptr(), notifier);
    }

protected:
    template <class... Args>
    explicit KivNboAttrLogSaLifecycle(Args&&... args) : Base(std::forward<Args>(args)...) {}
    ~KivNboAttrLogSaLifecycle() override { attrLogSa::stateAdapterUnbound(*this, notifiee_); }

    // Makes the adapter notifiee (class A), holds it and binds to `entity`.
    template <class A>
    void notifieeBound(Ptr<E> const& entity) {
        attrLogSa::stateAdapterBound<A>(static_cast<Sa&>(*this), entity,
                                        [this](Ptr<A> a) { notifiee_ = std::move(a); });
    }
    // The same for a base adapter whose derived adapter routes the entity's
    // notifications (attrLogSa::RoutedByDerived): the notifiee stays unbound.
    template <class A>
    void notifieeRouted(Ptr<E> const& entity) {
        attrLogSa::stateAdapterRouted<A>(static_cast<Sa&>(*this), entity,
                                         [this](Ptr<A> a) { notifiee_ = std::move(a); });
    }
    // The adapter notifiee; null once the adapter is being destroyed.
    KivNboAttrLogSaAdapter<Sa, NotifieeT>* kivNotifiee() const { return notifiee_.ptr(); }

private:
    Ptr<KivNboAttrLogSaAdapter<Sa, NotifieeT>> notifiee_;
};

} // namespace Kiv
