// Hardware::Sb820::Sb820Gpo: the configuration of one SB820 general-purpose
// pin used as a GPO, and the FRU layer's handle of that pin.
//
// Its name, direction, window, offset and polarity are fixed at creation.
// The pin's control byte lies at 0x100 + offset() in the window ham()
// (Sb820PinRegister.h). When the FRU layer needs the pin's driver it calls
// doMakeImpl, which
//   - makes a Sb820GpoImpl named "<name>_sb820GpoImpl" with the direction
//     and polarity, and gives it the pin window "<name>GpoImpl" (kind 0, on
//     ham() at 0x100 + offset(), size 0, no file);
//   - binds the driver's hardware-present reactor to the implementation of
//     ham() (not of the pin window);
//   - programs the output-enable bit (bit 5, active low) of the control
//     byte from the direction, keeping every other bit as read;
//   - publishes the driver (implIs) and traces "making ..." on facility
//     "Sb820Hw".
// All or nothing: every step that can fail comes before the driver is
// published, so a doMakeImpl that raises leaves the GPO as it was, with the
// driver it had (if any) published and working, and the control byte as it
// was. Only the trace line comes after publishing: if it cannot be composed,
// its error escapes with the new driver in service.
// A GPO whose window is null or has no implementation publishes the driver
// and programs and binds nothing.
//
// Ownership: holds a counted reference to its window and (through Fru::Gpo)
// to its published driver. A driver and its reactor hold each other; the
// GPO breaks that cycle for every driver it drops (a replaced one, and its
// own when it goes), so dropping the GPO frees its driver, reactor and pin
// window unless someone else still holds them.
//
// Errors, all raised by doMakeImpl before the driver is published:
//   - an offset of 0x100 or more would put the control byte outside the
//     GPIO block, on another register of the chip: Kiv::RangeException
//     naming the GPO and the offset, before anything is made (the
//     configuration itself takes any offset);
//   - a direction outside the enumeration (kept from a replica) is an
//     internal-consistency failure: Kiv::InternalException ("0", "HwSb820",
//     line 34), before the control byte is read or written;
//   - a control byte the window refuses (a window too small for it): the
//     window's Kiv::RangeException, with nothing written.
//
//   Kiv::Ptr<Sb820Gpo> fan0(new Sb820Gpo("fan0", output, chipWindow, 5, activeLo));
//   fan0->doMakeImpl();                  // chip byte 0x105: bit 5 cleared
//   fan0->impl()->doSet();               // bit 6 cleared: driven low = active
//
// WARNING: single-threaded, like every entity.
#pragma once

#include "values/Direction.h"
#include "values/Export.h"
#include "values/Polarity.h"

#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>
#include <Fru/Ham.h>

#include <Kiv/AttrTable.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstdint>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820Gpo : public Fru::Gpo {
public:
    class NotifieeConst;
    class Notifiee;
    class KivNboAttrLogSa;   // replication/
    // The type's descriptor, made on first use (reflection/ defines these).
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const override;

    // The type's own attribute ids; doMakeImpl is the base's.
    struct AttrId : Fru::Gpo::AttrId {
        static constexpr Kiv::AttributeId direction = 386;
        static constexpr Kiv::AttributeId ham = 387;
        static constexpr Kiv::AttributeId offset = 388;
        static constexpr Kiv::AttributeId polarity = 389;
    };
    // The type's own rows, in registration order (Fru::Gpo's come first).
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::kivHasAttrLogInterface, "kivHasAttrLogInterface", Kiv::AttrKind::boolFunction, "Kiv::Builtin<bool>"},
        {AttrId::doMakeImpl, "doMakeImpl", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::direction, "direction", Kiv::AttrKind::ctorValue, "Hardware::Sb820::Direction"},
        {AttrId::ham, "ham", Kiv::AttrKind::ctorRef, "Fru::Ham"},
        {AttrId::offset, "offset", Kiv::AttrKind::ctorValue, "Kiv::Builtin<unsigned int>"},
        {AttrId::polarity, "polarity", Kiv::AttrKind::ctorValue, "Hardware::Sb820::Polarity"},
    };

    Sb820Gpo(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> ham, unsigned int offset, Polarity polarity);
    ~Sb820Gpo() override;

    Direction direction() const { return direction_; }
    Kiv::Ptr<Fru::Ham> ham() const { return ham_; }
    unsigned int offset() const { return offset_; }
    Polarity polarity() const { return polarity_; }

    // The key of the owning collection (Sb820Config's gpo): the name.
    // The name read directly, not through the virtual name(): a lookup
    // compares it on every member it reaches.
    Kiv::Name const& fwkKey() const { return Kiv::Entity::name(); }

    // Makes, publishes and connects a new driver every time it is called.
    void doMakeImpl() override;
    // Publishes impl; a driver this GPO drops loses its reactor, which
    // breaks the driver-reactor cycle.
    void implIs(Kiv::Ptr<Fru::GpoImpl> impl) override;
    // Announces onZeroReferences() to the observers, whatever the argument:
    // the state adapters leave their streams before the GPO goes.
    void zeroReferencesIs(bool zero) override;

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

    // Chain link of the owning name-keyed collection; null while in none.
    Kiv::Ptr<Sb820Gpo> fwkHmNext;
    // The collection's hash of the name, kept by it (Kiv::HashMap).
    std::uint32_t fwkHmHash = 0;

    // Its generic interface: reflection/, private to the library.
    class GenericIf_;

private:
    // The values right after the link and the hash, which a lookup reads:
    // a member found is then mostly one cache line besides its name's.
    unsigned int offset_;
    Direction direction_;
    Polarity polarity_;
    Kiv::Ptr<Fru::Ham> ham_;
};

// Observers of a Sb820Gpo: the callbacks and list handling are Fru::Gpo's
// (onIsNondestructing, onActiveType).
class HWSB820_EXPORT Sb820Gpo::NotifieeConst : public Fru::Gpo::NotifieeConst {
public:
    ~NotifieeConst() override;
};

class HWSB820_EXPORT Sb820Gpo::Notifiee : public Sb820Gpo::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Hardware::Sb820
