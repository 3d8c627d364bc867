// Hardware::Sb820::KivNboAttrLogSaAdapter: what every adapter notifiee
// (T::KivNboAttrLogSa::KivNboAttrLogSaAdapter_) shares. An adapter notifiee
// is the registered observer of one entity on behalf of one state adapter:
// its raw reactor is the state adapter, so the entity's observer list keeps
// it at the head and every change reaches the state adapter first.
//
// Guarantees:
//   - made registered, bound to the entity and weak: it never keeps the
//     entity alive, and holds its state adapter uncounted (the state
//     adapter holds it, counted, and clears the back pointer as it goes);
//   - deactivating keeps the registration state in option bit 19 and
//     unregisters; activating registers again only if it was registered;
//     either is passed on to the state adapter unless marked for deletion;
//   - a zombie (kivDoZombieReactors(true)) is deactivated, and undone by
//     kivDoZombieReactors(false); asking twice acts once.
//
// Sa is the state adapter class, NotifieeT the entity type's Notifiee. The
// attribute callbacks are the derived class's: each calls the state
// adapter's handler of the same name when the back pointer is set.
//
//   class LedBlock::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
//       : public KivNboAttrLogSaAdapter<LedBlock::KivNboAttrLogSa, LedBlock::Notifiee> {
//       void onIsNondestructing() override { if (auto* sa = kivRawSa()) sa->onIsNondestructing(); }
//   };
#pragma once

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>

namespace Hardware::Sb820 {

template <class Sa, class NotifieeT>
class KivNboAttrLogSaAdapter : public NotifieeT {
public:
    // Registered, weak, bound to the entity; the state adapter is the reactor.
    KivNboAttrLogSaAdapter(Kiv::Ptr<Kiv::PtrInterface const> const& entity, Sa* sa) : sa_(sa) {
        // Weak before binding: the entity's count is never touched.
        this->isWeakReferenceIs(true);
        this->isRegisteredNotifieeIs(true);
        this->notifierIs(entity);
    }
    ~KivNboAttrLogSaAdapter() override = default;

    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) override {
        NotifieeT::notifierIs(notifier);
        notifierId_ = this->notifierRaw() ? this->notifierRaw()->kivObjectId() : 0;
    }
    // A weak notifiee that is not registered is not on the entity's list, so
    // the entity's destruction cannot tell it: before it lets go of its
    // notifier it checks, by id, that the entity still lives, and otherwise
    // forgets it without touching it.
    void kivNotifierForgottenIfGone() {
        if (this->isRegisteredNotifiee() || !this->notifierRaw()) return;
        if (!Kiv::PtrInterface::kivObjectOfId(notifierId_)) this->notifierGoneIs();
    }

    Kiv::Ptr<Kiv::PtrInterface> kivReactor() const override { return Kiv::Ptr<Kiv::PtrInterface>(sa_); }
    Kiv::PtrInterface::NotifieeConst* kivRawReactor() const override { return sa_; }
    Kiv::Ptr<Sa const> kivReactorAdapter() const { return Kiv::Ptr<Sa const>(sa_); }
    Kiv::Ptr<Sa> kivReactorAdapter() { return Kiv::Ptr<Sa>(sa_); }
    void kivReactorAdapterIs(Sa* sa) {
        if (sa != sa_) sa_ = sa;
    }

    void hasNotificationActiveIs(bool active) override {
        if (active == this->hasNotificationActive()) return;
        Kiv::PtrInterface::NotifieeConst::hasNotificationActiveIs(active);
        if (sa_ && !this->kivMarkedForDeletion()) sa_->hasNotificationActiveIs(active);
    }
    void kivDoZombieReactors(bool zombie) override {
        if (zombie == this->kivMarkedForDeletion()) return;
        if (this->notifierRaw()) hasNotificationActiveIs(!zombie);
        this->kivMarkedForDeletionIs(zombie);
    }
    // The entity lost its last reference: the state adapter leaves its
    // stream (which may drop the demultiplexer's hold on it, so it is held
    // here for the call), then this notifiee goes quiet.
    void onZeroReferences() override {
        Kiv::Ptr<Sa> keep(sa_);
        if (sa_) sa_->Kiv::Entity::KivNboAttrLogSa::onZeroReferences();
        hasNotificationActiveIs(false);
    }
    void onNotificationException(Kiv::AttributeId id) override {
        if (sa_) sa_->Kiv::Entity::KivNboAttrLogSa::onNotificationException(id);
    }
    using NotifieeT::onNotificationException;

protected:
    Sa* kivRawSa() const { return sa_; }

private:
    Sa* sa_;   // uncounted: the state adapter holds this notifiee
    Kiv::ObjectId notifierId_ = 0;
};

} // namespace Hardware::Sb820
