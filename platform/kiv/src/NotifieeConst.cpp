/*
 * The observer side of notification: a NotifieeConst points at its notifier and holds a counted
 * reference unless it is marked weak. Changes of notifier or weakness must keep that count in
 * step. Deactivating remembers the registration so that reactivating can restore it.
 */
#include <Kiv/NotifieeConst.h>

namespace Kiv {

PtrInterface::NotifieeConst::~NotifieeConst() {
    if (notifier_ && !isWeakReference()) notifier_->deleteRef();
}

void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
    PtrInterface const* old = notifier_;
    if (notifier.ptr() == old) return;
    notifier_ = notifier.ptr();
    if (isWeakReference()) return;
    // The new reference is taken before the old one is dropped, as dropping it may destroy the old
    // notifier and whatever it alone kept alive.
    if (notifier_) notifier_->newRef();
    if (old) old->deleteRef();
}

void PtrInterface::NotifieeConst::isWeakReferenceIs(bool weak) {
    if (weak == isWeakReference()) return;
    // Turning weak gives up the reference held so far; turning strong takes one, so the notifier
    // must still be alive then.
    bits_.set(weakReferenceBit, weak);
    if (!notifier_) return;
    if (weak)
        notifier_->deleteRef();
    else
        notifier_->newRef();
}

void PtrInterface::NotifieeConst::kiv_bitSetIs(Kiv_BitSet bits) {
    bool weak = bits.test(weakReferenceBit);
    // The current weak bit is kept through the assignment, so that isWeakReferenceIs below sees
    // the real change and adjusts the count. Copying the new bit directly would make it return
    // early.
    bits.set(weakReferenceBit, isWeakReference());
    bits_ = bits;
    isWeakReferenceIs(weak);
}

Ptr<PtrInterface> PtrInterface::NotifieeConst::kivReactor() const { return Ptr<PtrInterface>(kivRawReactor()); }
PtrInterface* PtrInterface::NotifieeConst::kivRawReactor() const { return const_cast<NotifieeConst*>(this); }

void PtrInterface::NotifieeConst::hasNotificationActiveIs(bool active) {
    if (active == hasNotificationActive()) return;
    if (active) {
        notificationActiveFlagIs(true);
        if (bits_.test(keptRegistrationBit)) isRegisteredNotifieeIs(true);
    } else {
        notificationActiveFlagIs(false);
        // Saved before the registration is withdrawn on the next line, which would otherwise be
        // what gets remembered.
        bits_.set(keptRegistrationBit, isRegisteredNotifiee());
        isRegisteredNotifieeIs(false);
    }
}

void PtrInterface::NotifieeConst::kivDoZombieReactors(bool zombie) {
    if (zombie == kivMarkedForDeletion()) return;
    if (notifier_) hasNotificationActiveIs(!zombie);
    kivMarkedForDeletionIs(zombie);
}

void PtrInterface::NotifieeConst::handleNotification(ActivityConfig* config) {
    AttributeId id = pending_;
    // Cleared before the handlers run, so that an id set while they run is not wiped out
    // afterwards.
    pending_ = 0;
    handleDefault(config, id, id == allAttributes);
}

void PtrInterface::NotifieeConst::handleDefault(ActivityConfig*, AttributeId id, bool all) {
    if (all)
        onNotification();
    else
        onAttribute(id);
}

void PtrInterface::NotifieeConst::onAttribute(AttributeId) {}
void PtrInterface::NotifieeConst::onNotification() {}
void PtrInterface::NotifieeConst::onCollectionNotification(String8) {}
void PtrInterface::NotifieeConst::onNotificationException(AttributeId) {}
void PtrInterface::NotifieeConst::onNotificationException() {}
void PtrInterface::NotifieeConst::onZeroReferences() {}

String8 Entity::NotifieeConst::name() const {
    Entity const* e = entityNotifier();
    return e ? String8(e->name()) : String8();
}

} // namespace Kiv
