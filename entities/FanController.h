// Hardware::Sb820::FanController: the SB820's fan controller, a fan
// controller of the fan-controller library (the per-fan configurations)
// together with the register window through which its fan registers are
// reached.
//
// The window is configuration only: nothing here reads or writes fan
// registers. hamIs announces onHam() to the controller's observers that are
// FanController::NotifieeConst; observers of the base type on the same list
// are passed over.
//
// Ownership: holds a counted reference to its window. Made only by
// Sb820Config::fanControllerIs, which holds it and is its parent until it
// lets it go. Destruction releases the window and announces nothing.
#pragma once

#include "values/Export.h"

#include <Fru/PciHam.h>
#include <Hardware/FanController/ControllerConfig.h>
#include <Kiv/AttrTable.h>
#include <Kiv/Ptr.h>

namespace Hardware::Sb820 {

class HWSB820_EXPORT FanController : public ::Hardware::FanController::ControllerConfig {
public:
    class NotifieeConst;
    class Notifiee;
    // The type's descriptor, made on first use (reflection/ defines these).
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const override;
    class KivNboAttrLogSa;   // replication/

    // The type's own attribute id; the base's are ControllerConfig::AttrId.
    struct AttrId : ::Hardware::FanController::ControllerConfig::AttrId {
        static constexpr Kiv::AttributeId ham = 386;
    };
    // The type's own rows, in registration order (ControllerConfig's come first).
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::kivHasAttrLogInterface, "kivHasAttrLogInterface", Kiv::AttrKind::boolFunction, "Kiv::Builtin<bool>"},
        {AttrId::ham, "ham", Kiv::AttrKind::settableRef, "Fru::PciHam"},
    };

    explicit FanController(Kiv::Name name);
    ~FanController() override;

    Kiv::Ptr<Fru::PciHam> ham() const { return ham_; }
    // Stores the window (null included) and announces onHam(), unless it is
    // the stored object. Never fails; observer failures are reported to them.
    void hamIs(Kiv::Ptr<Fru::PciHam> const& ham);

    // "ham" for 386, the base's answer otherwise.
    Kiv::String8 attributeString(Kiv::AttributeId id) const override;
    bool kivHasAttrLogInterface() const override { return true; }
    // The state adapters of the attribute log, defined by replication/:
    // the one for a stream (null when none; found through the observer
    // list), another on the same message channel, get-or-create (never
    // null; a null stream raises Kiv::RangeException "null ValidPtr"), and
    // removal from the stream's demultiplexer (the adapter is returned).
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSa(
        Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const;
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out);
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaForMsgChannel(
        Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const;
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaIs(
        Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
        Kiv::PtrInterface* channelOwner);
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaDel(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out);

    // Its generic interface: reflection/, private to the library.
    class GenericIf_;

private:
    Kiv::Ptr<Fru::PciHam> ham_;
};

// An observer of a FanController: the base's callbacks and list handling,
// and onHam().
class HWSB820_EXPORT FanController::NotifieeConst
    : public ::Hardware::FanController::ControllerConfig::NotifieeConst {
public:
    ~NotifieeConst() override;
    virtual void onHam() {}
};

class HWSB820_EXPORT FanController::Notifiee : public FanController::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Hardware::Sb820
