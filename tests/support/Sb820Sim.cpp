/*
 * Puts a configuration on top of a simulated chip and finds its GPOs and drivers by name. build()
 * works from the chip outwards: register contents are set before the window is attached, and the
 * GPOs are configured before any driver is made. The lookups rest on each other, driverLike() on
 * driver() and driver() on gpo(), so an unknown name throws std::invalid_argument from all three.
 */
#include "support/Sb820Sim.h"

#include <stdexcept>
#include <string>

namespace TestSupport {

using namespace Hardware::Sb820;

Sb820Sim::~Sb820Sim() = default;

Kiv::Ptr<Sb820Gpo> Sb820Sim::gpo(Kiv::Name const& name) const {
    Kiv::Ptr<Sb820Gpo> gpo = config_->gpo(name);
    if (!gpo) throw std::invalid_argument("Sb820Sim: no GPO named " + name.str());
    return gpo;
}

Kiv::Ptr<Sb820GpoImpl> Sb820Sim::driver(Kiv::Name const& name) const {
    // Null when the GPO has no driver or one of another type; only an unknown name throws.
    return Kiv::dynamicPtrCast<Sb820GpoImpl>(gpo(name)->impl());
}

Kiv::Ptr<Sb820GpoImpl> Sb820Sim::driverLike(Kiv::Name const& name, Direction direction, Polarity polarity) const {
    Kiv::Ptr<Sb820GpoImpl> made = driver(name);
    Kiv::Ptr<Fru::Ham> pin = made ? made->ham() : nullptr;
    if (!pin) throw std::invalid_argument("Sb820Sim: GPO " + name.str() + " has no driver with a pin window");
    Kiv::Ptr<Sb820GpoImpl> driver(new Sb820GpoImpl(made->name(), direction, polarity));
    driver->hamIs(pin->name(), pin->kind(), pin->base(), pin->offset(), pin->size(), pin->filename());
    return driver;
}

Sb820Sim Sb820SimBuilder::build() const {
    Sb820Sim sim;
    sim.chip_ = std::make_unique<SimulatedChip>(kind_, bytes_);
    SimulatedChip& chip = *sim.chip_;
    // An offset whose control byte lies outside the window size makes build() throw
    // std::out_of_range here.
    for (auto const& [offset, value] : pinBytes_) chip.pinByteIs(offset, value);
    chip.hamImpl()->hardwarePresentIs(hardwarePresent_);

    sim.config_ = sb820ConfigFactory("sb820");
    Kiv::Ptr<Fru::PciHam> window = sim.config_->hamIs("sb820", 0, bytes_, chip.path(), "sb820", "", {}, {}, false);
    window->hamImplIs(chip.hamImpl());
    for (Gpo const& g : gpos_) sim.config_->gpoIs(g.name, g.direction, window, g.offset, g.polarity);
    if (makeDrivers_)
        for (Gpo const& g : gpos_) sim.config_->gpo(g.name)->doMakeImpl();
    chip.accessesClear();
    return sim;
}

} // namespace TestSupport
