/*
 * Drives an output pin or samples an input pin through byte 0 of the window in ham_, translating
 * between logical state and pin level. The constructor reduces direction and polarity to ready
 * flags and bit masks, so the fast paths need no polarity test. With its flag set and tracing off,
 * doSet or doClear goes straight to outputValueIs; otherwise a checked variant either throws or
 * traces and does the same write. doRead hands the window's implementation to doReadFrom, which
 * reports through lastReadStateIs. hamIs has to supply a window before a hook can reach the pin.
 */
#include "gpo/Sb820GpoImpl.h"

#include "gpo/Sb820PinRegister.h"
#include "gpo/internal/Sb820Invariant.h"
#include "gpo/internal/Sb820Trace.h"

#include <Kiv/Exception.h>
#include <Kiv/ValidPtr.h>

#include <cstdint>

namespace Hardware::Sb820 {
namespace {

constexpr char doSetName[] = "virtual void Hardware::Sb820::Sb820GpoImpl::doSet()";
constexpr char doClearName[] = "virtual void Hardware::Sb820::Sb820GpoImpl::doClear()";
constexpr char doReadName[] = "virtual void Hardware::Sb820::Sb820GpoImpl::doRead()";
constexpr char doSetOutputHighName[] = "void Hardware::Sb820::Sb820GpoImpl::doSetOutputHigh()";
constexpr char doSetOutputLowName[] = "void Hardware::Sb820::Sb820GpoImpl::doSetOutputLow()";

// The lines that identify each trace text and failed check.
namespace Line {
// Fixed numbers rather than __LINE__, so moving code in this file leaves the numbers in traces and
// failures unchanged.
constexpr unsigned int doSetDirection = 45;
constexpr unsigned int doSetTrace = 46;
constexpr unsigned int doSetPolarity = 52;
constexpr unsigned int doClearDirection = 59;
constexpr unsigned int doClearTrace = 60;
constexpr unsigned int doClearPolarity = 66;
constexpr unsigned int doSetOutputHighDirection = 72;
constexpr unsigned int doSetOutputLowDirection = 80;
constexpr unsigned int doReadDirection = 88;
constexpr unsigned int doReadRawTrace = 91;
constexpr unsigned int doReadActiveHiTrace = 93;
constexpr unsigned int doReadActiveLoTrace = 96;
constexpr unsigned int doReadPolarity = 99;
} // namespace Line

constexpr char outputRequired[] = "direction() == output()";
constexpr char inputRequired[] = "direction() == input()";

// An enum object can hold a value that matches no enumerator, so both valid ones are compared
// explicitly.
constexpr bool known(Polarity p) { return p == activeLo || p == activeHi; }

} // namespace

// An unknown polarity leaves both levels and readFlip_ at 0, which would look like valid values;
// the ready flags stay false so that the hooks refuse before using them.
Sb820GpoImpl::Sb820GpoImpl(Kiv::Name name, Direction direction, Polarity polarity)
    : Fru::GpoImpl(std::move(name)), direction_(direction), polarity_(polarity),
      outputReady_(direction == output && known(polarity)), inputReady_(direction == input && known(polarity)),
      // activeLo: set drives low, clear drives high; activeHi the other way.
      setLevel_(polarity == activeHi ? Sb820PinRegister::outputValue : 0),
      clearLevel_(polarity == activeLo ? Sb820PinRegister::outputValue : 0),
      // activeLo reads a low pin (bit 7 clear) as set.
      readFlip_(polarity == activeLo ? Sb820PinRegister::inputState : 0) {}

// Other holders may keep the window alive after this, so its parent link is cleared here and not
// left to the release of ham_.
Sb820GpoImpl::~Sb820GpoImpl() {
    hamDel();
    gpoHamImplPresentReactorDel();
}

// Skipped without an implementation.
inline void Sb820GpoImpl::outputValueIs(std::uint8_t level) {
    // The first mask keeps bits and level supplies the new one: a byte of 0xa0 with level 0x40
    // becomes (0xa0 & 0xbf) | 0x40 = 0xe0. The cast is needed because ~ promotes its operand to
    // int.
    if (Fru::Ham const* ham = ham_.ptr()) ham->modify8(0, std::uint8_t(~Sb820PinRegister::outputValue), level);
}

void Sb820GpoImpl::doSet() {
    if (!outputReady_ || internal::tracing()) [[unlikely]]
        return doSetChecked();
    outputValueIs(setLevel_);
}

// Entered for a refused pin as well as for tracing, so it repeats the checks one by one to find
// which applies. The trace stands between them: a wrong direction throws untraced, while a bad
// polarity on an output pin is traced and then refused.
void Sb820GpoImpl::doSetChecked() {
    internal::invariant(direction_ == output, outputRequired, Line::doSetDirection, doSetName);
    internal::trace(Line::doSetTrace, "doSet",
                    [&](std::ostream& os) { os << "setting " << Kiv::printableText(name().view()) << " to active"; });
    internal::invariant(known(polarity_), "0", Line::doSetPolarity, doSetName);
    outputValueIs(setLevel_);
}

void Sb820GpoImpl::doClear() {
    if (!outputReady_ || internal::tracing()) [[unlikely]]
        return doClearChecked();
    outputValueIs(clearLevel_);
}

// Keeps the same order as doSetChecked: direction, trace, polarity, write.
void Sb820GpoImpl::doClearChecked() {
    internal::invariant(direction_ == output, outputRequired, Line::doClearDirection, doClearName);
    internal::trace(Line::doClearTrace, "doClear",
                    [&](std::ostream& os) { os << "setting " << Kiv::printableText(name().view()) << " to unactive"; });
    internal::invariant(known(polarity_), "0", Line::doClearPolarity, doClearName);
    outputValueIs(clearLevel_);
}

// The level is given outright, so polarity plays no part; this tests direction_ and not
// outputReady_, and works even with an unknown polarity.
void Sb820GpoImpl::doSetOutputHigh() {
    internal::invariant(direction_ == output, outputRequired, Line::doSetOutputHighDirection, doSetOutputHighName);
    outputValueIs(Sb820PinRegister::outputValue);
}

void Sb820GpoImpl::doSetOutputLow() {
    internal::invariant(direction_ == output, outputRequired, Line::doSetOutputLowDirection, doSetOutputLowName);
    outputValueIs(0);
}

void Sb820GpoImpl::doRead() {
    // The polarity decides the state after the read: a bad one is refused
    // with the direction, before any register access.
    if (!inputReady_) [[unlikely]]
        doReadRefused();
    Fru::Ham const* ham = ham_.ptr();
    if (!ham) return;
    // Both branches end in doReadFrom, which accepts a null implementation and then leaves the
    // last state as it was.
    if (!ham->hamImplKnown()) [[unlikely]]
        return doReadFrom(ham->hamImplRaw());
    doReadFrom(ham->hamImplKnownRaw());
}

inline void Sb820GpoImpl::doReadFrom(Fru::HamImpl* impl) {
    if (!impl) return;
    // Sb820PinMonitor calls lastReadState right after doRead, so the state has to be reported
    // before this call returns.
    impl->read8Then(0, [this](std::uint8_t raw) {
        if (internal::tracing()) [[unlikely]]
            return doReadTraced(raw);
        // With activeLo readFlip_ is 0x80: raw 0x20 (pin low) gives 0xa0, bit 7 set, so true; raw
        // 0xa0 (pin high) gives 0x20, so false. With activeHi the flip is 0 and bit 7 counts as
        // read.
        lastReadStateIs(((raw ^ readFlip_) & Sb820PinRegister::inputState) != 0);
    });
}

void Sb820GpoImpl::doReadRefused() const {
    internal::invariant(direction_ == input, inputRequired, Line::doReadDirection, doReadName);
    // inputReady_ was false and the direction has just passed, so the polarity must be the unknown
    // one; no further test is needed, and the function cannot return.
    internal::invariantFailed("0", Line::doReadPolarity, doReadName);
}

void Sb820GpoImpl::doReadTraced(std::uint8_t raw) {
    internal::trace(Line::doReadRawTrace, "doRead",
                    [&](std::ostream& os) { os << "read raw val: " << static_cast<char>(raw) << " @ "
                                           << Kiv::printableText(name().view()); });
    // Holds bit 7 in place, so the trace shows 128 or 0 and not 1 or 0.
    unsigned int const state = (raw ^ readFlip_) & Sb820PinRegister::inputState;
    internal::trace(polarity_ == activeHi ? Line::doReadActiveHiTrace : Line::doReadActiveLoTrace, "doRead",
                    [&](std::ostream& os) { os << Kiv::printableText(name().view()) << " state is " << state; });
    lastReadStateIs(state != 0);
}

Kiv::Ptr<Fru::Ham> Sb820GpoImpl::hamIs(Kiv::Name const& name, Fru::HamType kind, Kiv::Ptr<Fru::Ham> const& base,
                                       unsigned int offset, unsigned int size, Kiv::String8 const& filename) {
    if (ham_ && ham_->name() == name && ham_->kind() == kind && ham_->base() == base && ham_->offset() == offset &&
        ham_->size() == size && ham_->filename() == filename)
        return ham_;
    // The replacement is made and checked for null before the old window is touched; if that
    // throws, the driver keeps its current window and link.
    Kiv::Ptr<Fru::Ham> ham = Kiv::validPtr(newHam(name, kind, base, offset, size, filename));
    if (ham_) ham_->parentIs(nullptr);
    ham_ = ham;
    return ham;
}

Kiv::Ptr<Fru::Ham> Sb820GpoImpl::newHam(Kiv::Name const& name, Fru::HamType kind, Kiv::Ptr<Fru::Ham> const& base,
                                        unsigned int offset, unsigned int size, Kiv::String8 const& filename) {
    Kiv::Ptr<Fru::Ham> ham(new Fru::Ham(name, kind, base, offset, size, filename));
    ham->parentAttrIdIs(AttrId::ham);
    auto self = Kiv::countedThis(this);   // a driver nobody holds yet survives parentIs
    ham->parentIs(self.ptr());
    return ham;
}

Kiv::Ptr<Fru::Ham> Sb820GpoImpl::hamDel() {
    // Moved out before unlinking, so ham_ is already empty while parentIs runs, and the local
    // reference keeps the window alive for the caller. A repeated call finds nothing to unlink and
    // returns null.
    Kiv::Ptr<Fru::Ham> ham = std::move(ham_);
    if (ham) ham->parentIs(nullptr);
    return ham;
}

Kiv::Ptr<GpoHamImplPresentReactor>
Sb820GpoImpl::gpoHamImplPresentReactorIs(Kiv::Ptr<Fru::HamImpl const> const& notifier,
                                         Kiv::Ptr<Fru::GpoImpl> const& gpoImpl) {
    if (reactor_) {
        reactor_->notifierIs(notifier);
        // The notifier can be changed on an existing reactor, so only a different gpoImpl calls
        // for a new one.
        if (reactor_->gpoImpl() == gpoImpl) return reactor_;
    }
    Kiv::Ptr<GpoHamImplPresentReactor> reactor = Kiv::validPtr(newGpoHamImplPresentReactor(notifier, gpoImpl));
    reactor_ = reactor;
    reactor->hasNotificationActiveIs(true);
    return reactor;
}

Kiv::Ptr<GpoHamImplPresentReactor>
Sb820GpoImpl::newGpoHamImplPresentReactor(Kiv::Ptr<Fru::HamImpl const> const& notifier,
                                          Kiv::Ptr<Fru::GpoImpl> const& gpoImpl) {
    Kiv::Ptr<GpoHamImplPresentReactor> reactor(new GpoHamImplPresentReactor(notifier, gpoImpl));
    reactor->hasNotificationActiveIs(true);
    return reactor;
}

Kiv::Ptr<GpoHamImplPresentReactor> Sb820GpoImpl::gpoHamImplPresentReactorDel() {
    // The local reference keeps the reactor alive while its notification is turned off, after
    // reactor_ has been emptied.
    Kiv::Ptr<GpoHamImplPresentReactor> reactor = std::move(reactor_);
    if (reactor) reactor->hasNotificationActiveIs(false);
    return reactor;
}

Kiv::String8 Sb820GpoImpl::attributeString(Kiv::AttributeId id) const {
    // The lambda passes the id to the base class, for ids that this type's own table does not
    // answer.
    return Kiv::ownAttrNameOr(attrTable, Kiv::firstOwnIdOnModelBase, id,
                              [&] { return Fru::GpoImpl::attributeString(id); });
}

Sb820GpoImpl::NotifieeConst::~NotifieeConst() = default;
Sb820GpoImpl::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
