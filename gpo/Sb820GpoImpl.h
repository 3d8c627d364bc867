// Hardware::Sb820::Sb820GpoImpl: the driver of one SB820 pin used as a GPO.
//
// The pin's control byte is byte 0 of the driver's pin window ham(); its
// bits are laid out in Sb820PinRegister.h (bit 7 input state, bit 6 output
// value, bit 5 output enable, programmed by Sb820Gpo::doMakeImpl).
// Guarantees:
//   - doSetOutputHigh / doSetOutputLow read the byte once and write it back
//     once with only bit 6 changed; doSet and doClear are one of those,
//     chosen by the polarity (activeLo: set drives low; activeHi: set drives
//     high); doRead reads the byte once, writes nothing and reports the
//     logical state through lastReadStateIs (activeHi: bit 7 set;
//     activeLo: bit 7 clear).
//   - Misuse is refused before any register access, with a catchable
//     Kiv::InternalException carrying the condition, "HwSb820", the line and
//     the operation's full name: an output operation on an input pin
//     ("direction() == output()"), doRead on an output pin
//     ("direction() == input()"), or a polarity outside the enumeration
//     ("0"). A generic request from a tool can trigger these, so they never
//     end the process.
//   - Without a pin window, or while the window has no implementation, the
//     hooks access nothing (doSet and doClear still trace, doRead does not)
//     and lastReadState keeps its value.
//   - doSet, doClear and doRead trace on facility "Sb820Hw" at level 9; the
//     text is composed only when that level is enabled or Kiv::coverageStream_
//     is set.
//   - A byte access the window refuses raises its Kiv::RangeException.
//
// Cost: every hook call asks the window for its implementation afresh (no
// allocation), checks the bounds once and makes its volatile accesses
// through it; with tracing off, a hook tests one flag for its checks and
// one for tracing.
//
// Ownership: owns its pin window (its parent is this driver, attribute 386)
// and its reactor (attribute 391), both by counted reference; the reactor
// holds the driver too, and gpoHamImplPresentReactorDel breaks that cycle.
// Destruction drops the window (unlinked) and then the reactor (notification
// off).
//
// WARNING: single-threaded; the driver must be the only writer of its byte.
#pragma once

#include "gpo/GpoHamImplPresentReactor.h"
#include "values/Direction.h"
#include "values/Export.h"
#include "values/Polarity.h"

#include <Fru/GpoImpl.h>
#include <Fru/Ham.h>
#include <Fru/HamImpl.h>
#include <Fru/HamType.h>

#include <Kiv/AttrTable.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstdint>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820GpoImpl : public Fru::GpoImpl {
public:
    class NotifieeConst;
    class Notifiee;
    // The type's descriptor, made on first use (reflection/ defines these).
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const override;

    // The type's own attribute ids; doSet, doClear and doRead are the base's.
    struct AttrId : Fru::GpoImpl::AttrId {
        static constexpr Kiv::AttributeId ham = 386;
        static constexpr Kiv::AttributeId direction = 387;
        static constexpr Kiv::AttributeId polarity = 388;
        static constexpr Kiv::AttributeId doSetOutputHigh = 389;
        static constexpr Kiv::AttributeId doSetOutputLow = 390;
        static constexpr Kiv::AttributeId gpoHamImplPresentReactor = 391;
    };
    // The type's own rows, in registration order (Fru::GpoImpl's come first):
    // the three hooks it implements, then its own attributes.
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::doSet, "doSet", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::doClear, "doClear", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::doRead, "doRead", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::ham, "ham", Kiv::AttrKind::ownedChild, "Fru::Ham"},
        {AttrId::direction, "direction", Kiv::AttrKind::ctorValue, "Hardware::Sb820::Direction"},
        {AttrId::polarity, "polarity", Kiv::AttrKind::ctorValue, "Hardware::Sb820::Polarity"},
        {AttrId::doSetOutputHigh, "doSetOutputHigh", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::doSetOutputLow, "doSetOutputLow", Kiv::AttrKind::operation, "Kiv::Builtin<void*>"},
        {AttrId::gpoHamImplPresentReactor, "gpoHamImplPresentReactor", Kiv::AttrKind::ownedReactor,
         "Hardware::Sb820::GpoHamImplPresentReactor"},
    };

    Sb820GpoImpl(Kiv::Name name, Direction direction, Polarity polarity);
    ~Sb820GpoImpl() override;

    // Drive the pin to its active level; output pins only.
    void doSet() override;
    // Drive the pin to its inactive level; output pins only.
    void doClear() override;
    // Sample the pin and report its logical state; input pins only.
    void doRead() override;
    // Set / clear bit 6 of the control byte; output pins only; not traced.
    void doSetOutputHigh();
    void doSetOutputLow();

    Direction direction() const { return direction_; }
    Polarity polarity() const { return polarity_; }

    Kiv::Ptr<Fru::Ham> ham() const { return ham_; }
    // Keeps the current window when all six equal its own; otherwise unlinks
    // it and stores a new one made by newHam. Returns the window.
    Kiv::Ptr<Fru::Ham> hamIs(Kiv::Name const& name, Fru::HamType kind, Kiv::Ptr<Fru::Ham> const& base,
                             unsigned int offset, unsigned int size, Kiv::String8 const& filename);
    // Makes a window whose parent is this driver; does not store it.
    Kiv::Ptr<Fru::Ham> newHam(Kiv::Name const& name, Fru::HamType kind, Kiv::Ptr<Fru::Ham> const& base,
                              unsigned int offset, unsigned int size, Kiv::String8 const& filename);
    // Empties the attribute (unlinking the window) and returns what was there.
    Kiv::Ptr<Fru::Ham> hamDel();

    Kiv::Ptr<GpoHamImplPresentReactor> gpoHamImplPresentReactor() const { return reactor_; }
    // Re-targets the current reactor at notifier and keeps it when it serves
    // gpoImpl; otherwise stores a new one. Returns the reactor.
    Kiv::Ptr<GpoHamImplPresentReactor> gpoHamImplPresentReactorIs(Kiv::Ptr<Fru::HamImpl const> const& notifier,
                                                                  Kiv::Ptr<Fru::GpoImpl> const& gpoImpl);
    // Makes a reactor with notification on; does not store it.
    Kiv::Ptr<GpoHamImplPresentReactor> newGpoHamImplPresentReactor(Kiv::Ptr<Fru::HamImpl const> const& notifier,
                                                                   Kiv::Ptr<Fru::GpoImpl> const& gpoImpl);
    // Empties the attribute, turns the reactor's notification off and
    // returns it (or null).
    Kiv::Ptr<GpoHamImplPresentReactor> gpoHamImplPresentReactorDel();

    Kiv::String8 attributeString(Kiv::AttributeId id) const override;

    // Its generic interface: reflection/, private to the library.
    class GenericIf_;

private:
    // The hooks' checked and traced paths, out of line and cold so that the
    // fast paths need no stack frame.
    [[gnu::cold, gnu::noinline]] void doSetChecked();
    [[gnu::cold, gnu::noinline]] void doClearChecked();
    [[gnu::cold, gnu::noinline]] void doReadTraced(std::uint8_t raw);
    [[noreturn, gnu::cold, gnu::noinline]] void doReadRefused() const;
    // One read-modify-write of the output value bit to level (0 or bit 6).
    // The window's implementation is used uncounted: the driver holds the
    // window and the window its implementation (or a view holding the
    // base's) for the length of one access.
    void outputValueIs(std::uint8_t level);
    // doRead's access and report through impl (null: nothing).
    void doReadFrom(Fru::HamImpl* impl);

    Kiv::Ptr<Fru::Ham> ham_;
    Direction direction_;
    Polarity polarity_;
    // Fixed with direction and polarity when the driver is made, so that a
    // hook tests one flag and does no polarity switch: whether the output
    // hooks (resp. doRead) may access the pin at all, the output value bit
    // doSet and doClear write, and what turns bit 7 into the logical state.
    bool outputReady_;
    bool inputReady_;
    std::uint8_t setLevel_;
    std::uint8_t clearLevel_;
    std::uint8_t readFlip_;
    Kiv::Ptr<GpoHamImplPresentReactor> reactor_;
};

// Observers of a Sb820GpoImpl: the callbacks and list handling are
// Fru::GpoImpl's (onIsNondestructing, onActiveType, onLastReadState,
// onHardwarePresent).
class HWSB820_EXPORT Sb820GpoImpl::NotifieeConst : public Fru::GpoImpl::NotifieeConst {
public:
    ~NotifieeConst() override;
};

class HWSB820_EXPORT Sb820GpoImpl::Notifiee : public Sb820GpoImpl::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Hardware::Sb820
