// Hardware::Sb820::GpoHamImplPresentReactor: keeps a GPO pin driver told
// whether the hardware behind its register window is present.
//
// It observes one Fru::HamImpl (the implementation of the GPO's configured
// window) and copies its hardwarePresent into the driver's
// (Fru::GpoImpl::hardwarePresentIs): once when it starts observing a
// notifier, and again on every change the notifier announces. Once marked
// for deletion (kivDoZombieReactors(true)) it forwards nothing.
//
// Construction: binds to the notifier, copies its state at once if there is
// one, then registers; a null notifier leaves the driver untouched and still
// registers. notifierIs re-targets it (an object that is not a
// Fru::HamImpl counts as none) and copies the new notifier's state.
//
// Switches (the framework observer's rules): hasNotificationActiveIs(false)
// keeps the registration in option bit 19 and leaves the list;
// hasNotificationActiveIs(true) re-registers only if bit 19 is set.
// kivDoZombieReactors(z) turns notification off (z true) or on while bound,
// then records the marked-for-deletion state. The reactor's destruction
// marks it first, so it leaves the notifier's list before it lets the
// driver go.
//
// Ownership: holds counted references to its notifier and to its driver; the
// driver (Sb820GpoImpl) holds one to it. That cycle is broken by the
// driver's gpoHamImplPresentReactorDel (Sb820Gpo calls it for every driver
// it drops). Its activity is null: it runs in whatever activity delivers
// the notifier's changes.
//
//   Kiv::Ptr<GpoHamImplPresentReactor> r(new GpoHamImplPresentReactor(chipImpl, driver));
//   chipImpl->hardwarePresentIs(true);   // driver->hardwarePresent() is now true
//
// WARNING: single-threaded.
#pragma once

#include "values/Export.h"

#include <Fru/GpoImpl.h>
#include <Fru/HamImpl.h>

#include <Kiv/AttrTable.h>
#include <Kiv/Entity.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

namespace Hardware::Sb820 {

class HWSB820_EXPORT GpoHamImplPresentReactor : public Fru::HamImpl::NotifieeConst {
public:
    // The type's descriptor, made on first use (reflection/ defines these).
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const override;
    // Attribute ids of the reactor; the framework's switches and activity
    // have none of their own (0).
    struct AttrId {
        static constexpr Kiv::AttributeId kivFwkActivity = 0;
        static constexpr Kiv::AttributeId hamImplInput = 262;
        static constexpr Kiv::AttributeId name = Kiv::Entity::AttrId::name;
        static constexpr Kiv::AttributeId gpoImpl = 264;
        static constexpr Kiv::AttributeId handleHardwarePresent = 265;
        static constexpr Kiv::AttributeId hasNotificationActiveIs = 0;
        static constexpr Kiv::AttributeId kivDoZombieReactors = 0;
    };
    // The reactor's own rows, in registration order (those of
    // Kiv::Entity::NotifieeConst come first).
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::kivFwkActivity, "kivFwkActivity", Kiv::AttrKind::reactorActivity, "Kiv::ActivityConfig"},
        {AttrId::hamImplInput, "hamImplInput", Kiv::AttrKind::reactorInput, "Fru::HamImpl"},
        {AttrId::name, "name", Kiv::AttrKind::reactorName, "Kiv::Name"},
        {AttrId::gpoImpl, "gpoImpl", Kiv::AttrKind::ctorRef, "Fru::GpoImpl"},
        {AttrId::handleHardwarePresent, "handleHardwarePresent", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::hasNotificationActiveIs, "hasNotificationActiveIs", Kiv::AttrKind::reactorFunction,
         "Kiv::Builtin<bool>"},
        {AttrId::kivDoZombieReactors, "kivDoZombieReactors", Kiv::AttrKind::reactorFunction, "Kiv::Builtin<void*>"},
    };

    // notifier may be null; a reactor without a gpoImpl copies nothing.
    GpoHamImplPresentReactor(Kiv::Ptr<Fru::HamImpl const> const& notifier, Kiv::Ptr<Fru::GpoImpl> const& gpoImpl);
    ~GpoHamImplPresentReactor() override;

    // The name of the observed HamImpl, or the empty text.
    Kiv::String8 name() const override;
    // Re-targets the reactor; see the header comment.
    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) override;
    // The same as notifierIs with that object.
    void hamImplInputIs(Kiv::Ptr<Fru::HamImpl const> const& hamImplInput);
    Kiv::Ptr<Fru::HamImpl const> hamImplInput() const { return Kiv::Ptr<Fru::HamImpl const>(hamImpl()); }
    Kiv::Ptr<Fru::GpoImpl> gpoImpl() const { return gpoImpl_; }

    // Copies the notifier's hardwarePresent into the driver now; does
    // nothing without a notifier.
    void handleHardwarePresent();
    void onHardwarePresent() override;

    Kiv::ActivityConfig* kivFwkActivity() const override { return nullptr; }
    Kiv::ActivityConfig* kivFwkActivity() { return nullptr; }

    // Its generic interface: reflection/, private to the library.
    class GenericIf_;

private:
    Kiv::Ptr<Fru::GpoImpl> gpoImpl_;
};

} // namespace Hardware::Sb820
