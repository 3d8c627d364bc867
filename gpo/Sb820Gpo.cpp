#include "gpo/Sb820Gpo.h"

#include "gpo/Sb820GpoImpl.h"
#include "gpo/internal/Sb820Invariant.h"
#include "gpo/internal/Sb820Trace.h"

#include <Kiv/Exception.h>
#include <Kiv/Format.h>
#include <Kiv/TextForms.h>

#include <cstdint>
#include <limits>

namespace Hardware::Sb820 {
namespace {

// The pin control bytes start at 0x100 in the chip's window.
constexpr unsigned int pinRegisterBase = 0x100;
// Output enable, active low: set turns the output driver off.
constexpr std::uint8_t outputEnableBit = 0x20;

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
    : Fru::Gpo(std::move(name)), fwkHmNext(nullptr), direction_(direction), ham_(std::move(ham)), offset_(offset),
      polarity_(polarity) {}

Sb820Gpo::~Sb820Gpo() {
    if (Kiv::Ptr<Fru::GpoImpl> current = impl()) driverDropped(current.ptr());
}

void Sb820Gpo::implIs(Kiv::Ptr<Fru::GpoImpl> impl) {
    Kiv::Ptr<Fru::GpoImpl> old = Fru::Gpo::impl();
    Fru::Gpo::implIs(std::move(impl));
    if (old && old != Fru::Gpo::impl()) driverDropped(old.ptr());
}

void Sb820Gpo::doMakeImpl() {
    // A window offset that wraps would put the pin on another register.
    if (offset_ > std::numeric_limits<unsigned int>::max() - pinRegisterBase)
        Kiv::throwRangeException(Kiv::format("offset %u of GPO %s is past the end of the register space", offset_,
                                             name().charPtr()));

    Kiv::Ptr<Sb820GpoImpl> driver(new Sb820GpoImpl(name() + "_sb820GpoImpl", direction_, polarity_));
    driver->hamIs(name() + "GpoImpl", Fru::memoryHam, ham_, offset_ + pinRegisterBase, 0, "");
    implIs(driver);

    internal::trace(doMakeImplTraceLine, "doMakeImpl", [&](std::ostream& os) {
        Kiv::Ptr<Fru::GpoImpl> published = impl();
        os << "making " << (published ? published->name() : Kiv::Name()) << " @ offset= " << offset_
           << " and ham: " << ham_;
    });

    // Without a configured window that has bytes there is nothing to program
    // or to watch; the driver is published all the same.
    Kiv::Ptr<Fru::HamImpl> configured = ham_ ? ham_->hamImpl() : nullptr;
    if (!configured) return;
    internal::invariant(direction_ == input || direction_ == output, "0", doMakeImplDirectionLine, doMakeImplName);

    Kiv::Ptr<Fru::Ham> pin = driver->ham();
    std::uint8_t value = 0;
    {
        Kiv::Ptr<Fru::HamImpl> pinImpl = pin->hamImpl();
        if (!pinImpl) return;
        pinImpl->read8(0, value);
    }
    value = direction_ == input ? std::uint8_t(value | outputEnableBit) : std::uint8_t(value & ~outputEnableBit);
    if (Kiv::Ptr<Fru::HamImpl> pinImpl = pin->hamImpl()) pinImpl->write8(0, value);

    driver->gpoHamImplPresentReactorIs(configured, driver);
}

Kiv::String8 Sb820Gpo::attributeString(Kiv::AttributeId id) const {
    return Kiv::ownAttrNameOr(attrTable, Kiv::firstOwnIdOnModelBase, id,
                              [&] { return Fru::Gpo::attributeString(id); });
}

Sb820Gpo::NotifieeConst::~NotifieeConst() = default;
Sb820Gpo::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
