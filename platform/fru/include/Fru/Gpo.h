// Fru::Gpo: the FRU layer's handle of one general-purpose output, the base
// of every GPO configuration entity.
//
// A subclass makes the pin's driver in doMakeImpl and publishes it with
// implIs. assertedIs drives the pin through the published driver, making it
// first when there is none: asserting calls the driver's doSet for
// activeNormal and doClear for activeInverted, deasserting the opposite.
// The active type is passed on to every published driver.
//
// Announced to observers, only on a change: isNondestructing, activeType.
//
// Ownership: holds a counted reference to its published driver.
//
//   class Pin : public Fru::Gpo {
//       void doMakeImpl() override { implIs(Kiv::Ptr<Fru::GpoImpl>(new PinDriver(...))); }
//   };
//   Kiv::Ptr<Pin> pin(new Pin("fan0"));
//   pin->assertedIs(true);               // makes the driver, then doSet()
//
// WARNING: single-threaded, like every entity.
#pragma once

#include <Fru/ActiveType.h>
#include <Fru/Export.h>
#include <Fru/GpoImpl.h>

#include <Kiv/Entity.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

namespace Fru {

class FRU_EXPORT Gpo : public Kiv::Entity {
public:
    class NotifieeConst;
    class Notifiee;
    // Defined by HwSb820::FruAttrLog (<Fru/GpoKivNboAttrLogSa.h>).
    class KivNboAttrLogSa;

    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId impl = 258;
        static constexpr Kiv::AttributeId activeType = 259;
        static constexpr Kiv::AttributeId asserted = 260;
        static constexpr Kiv::AttributeId doMakeImpl = 261;
    };
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::impl, "impl", Kiv::AttrKind::settableRef, "Fru::GpoImpl"},
        {AttrId::activeType, "activeType", Kiv::AttrKind::settableValue, "Fru::ActiveType"},
        {AttrId::asserted, "asserted", Kiv::AttrKind::settableValue, "Kiv::Builtin<bool>"},
        {AttrId::doMakeImpl, "doMakeImpl", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
    };
    // Defined by HwSb820::FruRegistry.
    static Kiv::KivType* _fwkType();

    explicit Gpo(Kiv::Name&& name);
    explicit Gpo(Kiv::Name const& name);
    ~Gpo() override;

    // Makes the driver and publishes it with implIs.
    virtual void doMakeImpl() = 0;
    virtual void activeTypeIs(ActiveType activeType);
    // Drives the pin; asserted() changes only once the driver has been
    // called without failing.
    virtual void assertedIs(bool asserted);
    // Publishes the driver (null withdraws it).
    virtual void implIs(Kiv::Ptr<GpoImpl> impl);

    Kiv::Ptr<GpoImpl> impl() const { return impl_; }
    ActiveType activeType() const { return activeType_; }
    bool asserted() const { return asserted_; }

    void isNondestructingIs(bool nondestructing) override;
    Kiv::String8 attributeString(Kiv::AttributeId id) const override;
    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }

private:
    Kiv::Ptr<GpoImpl> impl_;
    ActiveType activeType_ = activeNormal;
    bool asserted_ = false;
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
};

// Observer of a Gpo; every callback defaults to nothing.
class FRU_EXPORT Gpo::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    NotifieeConst* kivListNext_ = nullptr;

    NotifieeConst() = default;
    ~NotifieeConst() override;

    // The observed GPO, or null.
    Gpo const* gpo() const { return static_cast<Gpo const*>(notifierRaw()); }
    // Binds to n when it is a Gpo (anything else counts as null).
    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) override;
    void isRegisteredNotifieeIs(bool registered) const override;
    // The deferred path: maps an attribute id to its callback.
    void onAttribute(Kiv::AttributeId id) override;

    virtual void onIsNondestructing() {}
    virtual void onActiveType() {}
};

class FRU_EXPORT Gpo::Notifiee : public Gpo::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Fru
