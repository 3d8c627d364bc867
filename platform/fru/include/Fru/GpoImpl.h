// Fru::GpoImpl: the driver behind a GPO handle (Fru::Gpo), the base of every
// pin driver.
//
// A driver implements the three hooks doSet (drive the pin to its active
// level), doClear (to its inactive level) and doRead (sample it and report
// the logical state through lastReadStateIs). The base keeps the state the
// FRU layer tracks: the active type its GPO gave it, the last state read and
// whether the hardware behind the pin is present. Each setter stores the
// value and announces it to the observers only when it changes.
//
// Ownership: held by Kiv::Ptr; the GPO holds its published implementation.
// WARNING: single-threaded, like every entity.
#pragma once

#include <Fru/ActiveType.h>
#include <Fru/Export.h>

#include <Kiv/Entity.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

namespace Fru {

class FRU_EXPORT GpoImpl : public Kiv::Entity {
public:
    class NotifieeConst;
    class Notifiee;

    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId activeType = 258;
        static constexpr Kiv::AttributeId doSet = 259;
        static constexpr Kiv::AttributeId doClear = 260;
        static constexpr Kiv::AttributeId lastReadState = 263;
        static constexpr Kiv::AttributeId doRead = 264;
        static constexpr Kiv::AttributeId hardwarePresent = 265;
    };
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::activeType, "activeType", Kiv::AttrKind::settableValue, "Fru::ActiveType"},
        {AttrId::doSet, "doSet", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::doClear, "doClear", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::lastReadState, "lastReadState", Kiv::AttrKind::state, "Kiv::Builtin<bool>"},
        {AttrId::doRead, "doRead", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::hardwarePresent, "hardwarePresent", Kiv::AttrKind::settableValue, "Kiv::Builtin<bool>"},
    };
    // Defined by HwSb820::FruRegistry.
    static Kiv::KivType* _fwkType();

    explicit GpoImpl(Kiv::Name name);
    ~GpoImpl() override;

    virtual void doSet() = 0;
    virtual void doClear() = 0;
    virtual void doRead() = 0;
    virtual void activeTypeIs(ActiveType activeType);
    virtual void lastReadStateIs(bool state);
    virtual void hardwarePresentIs(bool present);

    ActiveType activeType() const { return activeType_; }
    bool lastReadState() const { return lastReadState_; }
    bool hardwarePresent() const { return hardwarePresent_; }

    void isNondestructingIs(bool nondestructing) override;
    Kiv::String8 attributeString(Kiv::AttributeId id) const override;
    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }

private:
    ActiveType activeType_ = activeNormal;
    bool lastReadState_ = false;
    bool hardwarePresent_ = false;
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
};

// Observer of a GpoImpl; every callback defaults to nothing.
class FRU_EXPORT GpoImpl::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    NotifieeConst* kivListNext_ = nullptr;

    NotifieeConst() = default;
    ~NotifieeConst() override;

    // The observed driver, or null.
    GpoImpl const* gpoImpl() const { return static_cast<GpoImpl const*>(notifierRaw()); }
    // Binds to n when it is a GpoImpl (anything else counts as null).
    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) override;
    void isRegisteredNotifieeIs(bool registered) const override;
    // The deferred path: maps an attribute id to its callback.
    void onAttribute(Kiv::AttributeId id) override;

    virtual void onIsNondestructing() {}
    virtual void onActiveType() {}
    virtual void onLastReadState() {}
    virtual void onHardwarePresent() {}
};

class FRU_EXPORT GpoImpl::Notifiee : public GpoImpl::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Fru
