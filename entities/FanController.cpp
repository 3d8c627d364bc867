/*
 * Keeps the fan controller's register window, tells interested observers when it is replaced, and
 * resolves attribute names from its own table before asking the base class.
 */
#include "entities/FanController.h"

#include <Kiv/Notifier.h>

#include <utility>

namespace Hardware::Sb820 {

FanController::FanController(Kiv::Name name) : ::Hardware::FanController::ControllerConfig(std::move(name)) {}

FanController::~FanController() = default;

void FanController::hamIs(Kiv::Ptr<Fru::PciHam> const& ham) {
    if (ham == ham_) return;
    // Holds a reference to this object through delivery, so an observer dropping the last outside
    // one cannot destroy it midway.
    auto self = Kiv::countedThis(this);
    // Stored before delivery, so an onHam() that calls ham() reads the new window.
    ham_ = ham;
    // The list holds observers of the base type; only ours hear of the window.
    Kiv::deliverNotification(kivNotifieeList(), AttrId::ham,
                             [](::Hardware::FanController::ControllerConfig::NotifieeConst& n) {
                                 if (auto* own = dynamic_cast<FanController::NotifieeConst*>(&n)) own->onHam();
                             });
}

Kiv::String8 FanController::attributeString(Kiv::AttributeId id) const {
    return Kiv::ownAttrNameOr(attrTable, Kiv::firstOwnIdOnModelBase, id,
                              [&] { return ::Hardware::FanController::ControllerConfig::attributeString(id); });
}

FanController::NotifieeConst::~NotifieeConst() = default;
FanController::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
