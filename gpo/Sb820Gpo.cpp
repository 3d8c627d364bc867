#include "gpo/Sb820Gpo.h"

#include "gpo/Sb820GpoImpl.h"
#include "gpo/Sb820PinRegister.h"
#include "gpo/internal/Sb820Invariant.h"
#include "gpo/internal/Sb820Trace.h"

#include <Kiv/Exception.h>
#include <Kiv/Format.h>
#include <Kiv/Notifier.h>
#include <Kiv/TextForms.h>


namespace Hardware::Sb820 {
namespace {

constexpr char doMakeImplName[] = "virtual void Hardware::Sb820::Sb820Gpo::doMakeImpl()";
constexpr unsigned int doMakeImplTraceLine = 24;
constexpr unsigned int doMakeImplDirectionLine = 34;

// A dropped driver loses its reactor, which holds the driver in return.
void driverDropped(Fru::GpoImpl* impl) {
    if (auto* driver = dynamic_cast<Sb820GpoImpl*>(impl)) driver->gpoHamImplPresentReactorDel();
}

} // namespace

Sb820Gpo::Sb820Gpo(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> ham, unsigned int offset,
                   Polarity polarity)
    : Fru::Gpo(std::move(name)), fwkHmNext(nullptr), offset_(offset), direction_(direction), polarity_(polarity),
      ham_(std::move(ham)) {}

Sb820Gpo::~Sb820Gpo() {
    if (Kiv::Ptr<Fru::GpoImpl> current = impl()) driverDropped(current.ptr());
}

void Sb820Gpo::zeroReferencesIs(bool) {
    Kiv::announce(this, kivNotifieeList(), AttrId::zeroReferences,
                             [](Fru::Gpo::NotifieeConst& n) { n.onZeroReferences(); });
}

void Sb820Gpo::implIs(Kiv::Ptr<Fru::GpoImpl> impl) {
    Kiv::Ptr<Fru::GpoImpl> old = Fru::Gpo::impl();
    Fru::Gpo::implIs(std::move(impl));
    if (old && old != Fru::Gpo::impl()) driverDropped(old.ptr());
}

void Sb820Gpo::doMakeImpl() {
    // Any other offset would drive a register outside the GPIO block.
    if (!Sb820PinRegister::holds(offset_))
        Kiv::throwRangeException(Kiv::format(
            "GPO %s: offset %u puts its pin byte at 0x%llx, outside the GPIO block 0x%x..0x%x", name().charPtr(),
            offset_, static_cast<unsigned long long>(Sb820PinRegister::base) + offset_,
            unsigned(Sb820PinRegister::base), unsigned(Sb820PinRegister::base + Sb820PinRegister::blockSize - 1)));

    Kiv::Ptr<Sb820GpoImpl> driver(new Sb820GpoImpl(name() + "_sb820GpoImpl", direction_, polarity_));
    driver->hamIs(name() + "GpoImpl", Fru::memoryHam, ham_, Sb820PinRegister::byteAt(offset_), 0, "");

    // Every step that can fail comes before the driver is published, so a
    // failure leaves the GPO with the driver it had. Of those, only the byte
    // access cannot be undone, so it comes last: a refused read writes
    // nothing, and a refused write leaves the byte as it was.
    // Without a configured window that has bytes there is nothing to program
    // or to watch; the driver is published all the same.
    if (Kiv::Ptr<Fru::HamImpl> configured = ham_ ? ham_->hamImpl() : nullptr) {
        internal::invariant(direction_ == input || direction_ == output, "0", doMakeImplDirectionLine,
                            doMakeImplName);
        try {
            driver->gpoHamImplPresentReactorIs(configured, driver);
            Sb820PinRegister::bitIs(driver->ham().ptr(), Sb820PinRegister::outputOff, direction_ == input);
        } catch (...) {
            driver->gpoHamImplPresentReactorDel();   // the reactor holds the driver
            throw;
        }
    }
    implIs(driver);

    internal::trace(doMakeImplTraceLine, "doMakeImpl", [&](std::ostream& os) {
        Kiv::Ptr<Fru::GpoImpl> published = impl();
        os << "making " << Kiv::printableText(published ? published->name().view() : std::string_view())
           << " @ offset= " << offset_ << " and ham: " << ham_;
    });
}

Kiv::String8 Sb820Gpo::attributeString(Kiv::AttributeId id) const {
    return Kiv::ownAttrNameOr(attrTable, Kiv::firstOwnIdOnModelBase, id,
                              [&] { return Fru::Gpo::attributeString(id); });
}

Sb820Gpo::NotifieeConst::~NotifieeConst() = default;
Sb820Gpo::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
