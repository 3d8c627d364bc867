/*
 * Passes an observed window's hardwarePresent on to a pin driver: binding and change callbacks
 * both end in handleHardwarePresent, which reads the notifier's current value instead of being
 * handed one.
 */
#include "gpo/GpoHamImplPresentReactor.h"

namespace Hardware::Sb820 {

GpoHamImplPresentReactor::GpoHamImplPresentReactor(Kiv::Ptr<Fru::HamImpl const> const& notifier,
                                                   Kiv::Ptr<Fru::GpoImpl> const& gpoImpl)
    : gpoImpl_(gpoImpl) {
    Fru::HamImpl::NotifieeConst::notifierIs(notifier);
    // Binding announces no change, so without this call the driver would miss a state set earlier.
    if (notifier) handleHardwarePresent();
    isRegisteredNotifieeIs(true);
}

GpoHamImplPresentReactor::~GpoHamImplPresentReactor() { kivDoZombieReactors(true); }

Kiv::String8 GpoHamImplPresentReactor::name() const {
    Fru::HamImpl const* observed = hamImpl();
    return observed ? Kiv::String8(observed->name()) : Kiv::String8(static_cast<char const*>(nullptr));
}

void GpoHamImplPresentReactor::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) {
    Kiv::Ptr<Fru::HamImpl const> next(dynamic_cast<Fru::HamImpl const*>(notifier.ptr()));
    // Compared after the cast, so an object of another type counts as null and changes nothing on
    // an unbound reactor.
    if (next.ptr() == hamImpl()) return;
    Fru::HamImpl::NotifieeConst::notifierIs(next);
    if (next && !kivMarkedForDeletion()) handleHardwarePresent();
    isRegisteredNotifieeIs(true);
}

void GpoHamImplPresentReactor::hamImplInputIs(Kiv::Ptr<Fru::HamImpl const> const& hamImplInput) {
    notifierIs(hamImplInput);
}

void GpoHamImplPresentReactor::handleHardwarePresent() {
    // Local references keep notifier and driver alive through the call, even if it drops this
    // reactor.
    Kiv::Ptr<Fru::HamImpl const> notifier(hamImpl());
    Kiv::Ptr<Fru::GpoImpl> gpoImpl = gpoImpl_;
    if (!notifier || !gpoImpl) return;
    gpoImpl->hardwarePresentIs(notifier->hardwarePresent());
}

void GpoHamImplPresentReactor::onHardwarePresent() {
    // The check belongs here because handleHardwarePresent itself copies even when marked.
    if (kivMarkedForDeletion()) return;
    handleHardwarePresent();
}

} // namespace Hardware::Sb820
