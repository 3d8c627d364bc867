/*
 * Keeps a controller's collection of fans, keyed by FanId, and tells notifiees when it changes.
 * Fans come in through fanConfigIs and leave through either fanConfigDel, both of which use
 * removeFan. In each case the map and the fan's parent pointer are updated before fanConfigNotify
 * runs, so notifiees see the finished state. Binding manages the link between a controller and its
 * notifiees and is told when either end is destroyed.
 */
#include <Hardware/FanController/ControllerConfig.h>

#include <Kiv/Exception.h>
#include <Kiv/Notifier.h>
#include <Kiv/TextForms.h>

#include <utility>

namespace Hardware::FanController {

using Binding = Kiv::NotifierBinding<ControllerConfig, ControllerConfig::NotifieeConst>;

Fan::Fan(Kiv::Name name, FanId fanId, FanConfigGroupId groupId, unsigned int pwmFrequency,
         unsigned char pulsesPerRevolution, Kiv::Ptr<Environment::Cooling::FanConfig> const& fanEnvConfig,
         Kiv::Ptr<Environment::Cooling::FanStatus> const& fanEnvStatus)
    : Kiv::Entity(std::move(name)),
      fanId_(fanId),
      groupId_(groupId),
      pwmFrequency_(pwmFrequency),
      pulsesPerRevolution_(pulsesPerRevolution),
      fanEnvConfig_(fanEnvConfig),
      fanEnvStatus_(fanEnvStatus) {}

Fan::~Fan() = default;

ControllerConfig::ControllerConfig(Kiv::Name name) : Kiv::Entity(std::move(name)) {}

ControllerConfig::~ControllerConfig() {
    // Fans may outlive the controller through pointers held elsewhere, so each parent link is
    // cleared while the map can still reach the fan.
    for (auto i = fanConfigs_.iterator(); i.ptr(); ++i) i->parentIs(nullptr);
    fanConfigs_.clear();
    Binding::notifierGone(notifiees_);
}

namespace {

// Called when fanConfigIs meets an existing id with a different constructor argument. It always
// throws, so the comparisons there need no return after it.
[[noreturn]] void refuseReinstantiation(Fan const& fan, char const* attribute, Kiv::String8 const& wanted,
                                        Kiv::String8 const& current) {
    Kiv::throwNameInUseException("Reinstantiating the entity with name " + Kiv::valueToStrep(fan.name()) +
                                 " where constructor parameter attribute _" + attribute +
                                 " has a different value of " + wanted + " than the current value of " + current +
                                 " not allowed");
}

} // namespace

Kiv::Ptr<Fan> ControllerConfig::fanConfigIs(Kiv::String8 name, FanId id, FanConfigGroupId groupId,
                                            unsigned int pwmFrequency, unsigned char pulsesPerRevolution,
                                            Kiv::Ptr<Environment::Cooling::FanConfig> const& fanEnvConfig,
                                            Kiv::Ptr<Environment::Cooling::FanStatus> const& fanEnvStatus) {
    // Asking again for an existing id with the same arguments returns the same fan and announces
    // nothing. Any difference throws before anything has changed; for example, a fan made with 2
    // pulses per revolution cannot be requested again with 4.
    if (Fan* fan = fanConfigs_.find(id)) {
        if (!(fan->name() == name))
            refuseReinstantiation(*fan, "name", Kiv::valueToStrep(name), Kiv::valueToStrep(fan->name()));
        if (fan->groupId() != groupId)
            refuseReinstantiation(*fan, "groupId", valueToStrep(groupId), valueToStrep(fan->groupId()));
        if (fan->pwmFrequency() != pwmFrequency)
            refuseReinstantiation(*fan, "pwmFrequency", Kiv::valueToStrep(pwmFrequency),
                                  Kiv::valueToStrep(fan->pwmFrequency()));
        if (fan->pulsesPerRevolution() != pulsesPerRevolution)
            refuseReinstantiation(*fan, "pulsesPerRevolution", Kiv::valueToStrep(unsigned{pulsesPerRevolution}),
                                  Kiv::valueToStrep(unsigned{fan->pulsesPerRevolution()}));
        if (fan->fanEnvConfig() != fanEnvConfig)
            refuseReinstantiation(*fan, "fanEnvConfig", Kiv::valueToStrep(fanEnvConfig),
                                  Kiv::valueToStrep(fan->fanEnvConfig()));
        if (fan->fanEnvStatus() != fanEnvStatus)
            refuseReinstantiation(*fan, "fanEnvStatus", Kiv::valueToStrep(fanEnvStatus),
                                  Kiv::valueToStrep(fan->fanEnvStatus()));
        return Kiv::Ptr<Fan>(fan);
    }
    // Stays in scope past the notification at the end, and supplies the parent pointer.
    auto self = Kiv::countedThis(this);
    Kiv::Ptr<Fan> fan(new Fan(std::move(name), id, groupId, pwmFrequency, pulsesPerRevolution, fanEnvConfig,
                              fanEnvStatus));
    fan->parentAttrIdIs(AttrId::fanConfig);
    // The fan enters the map before it gets its parent and before the notification, so a notifiee
    // that looks up the id finds it.
    fanConfigs_.insert(fan);
    fan->parentIs(self.ptr());
    fanConfigNotify(id);
    return fan;
}

Kiv::Ptr<Fan> ControllerConfig::removeFan(FanId id) {
    // The local Ptr keeps the fan alive once the map has let go of it, through the notification
    // and back to the caller. An unknown id returns null and announces nothing.
    Kiv::Ptr<Fan> fan = fanConfigs_.remove(id);
    if (!fan) return nullptr;
    fan->parentIs(nullptr);
    fanConfigNotify(id);
    return fan;
}

Kiv::Ptr<Fan> ControllerConfig::fanConfigDel(FanId id) { return removeFan(id); }

Kiv::Ptr<Fan> ControllerConfig::fanConfigDel(FanConfigIterator& i) {
    // Refuses an iterator at its end or one from another controller, whose fan id could otherwise
    // remove an unrelated fan here.
    if (!i.ptr() || i.controller() != this) return nullptr;
    // removeFan takes the id by value, so it does not depend on the fan the iterator points to.
    return removeFan(i->fanId());
}

void ControllerConfig::fanConfigNotify(FanId id) {
    // Adding and removing send the same notification with only the id. A notifiee tells them apart
    // by looking the id up: after a removal the fan is no longer found.
    Kiv::announce(this, notifiees_, AttrId::fanConfig, [id](NotifieeConst& n) { n.onFanConfig(id); });
}

void ControllerConfig::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    // The base is named explicitly because an unqualified call would recurse into this override.
    // It runs before the announcement so that notifiees read the new value.
    Kiv::PtrInterface::isNondestructingIs(nondestructing);
    Kiv::announce(this, notifiees_, AttrId::isNondestructing, [](NotifieeConst& n) { n.onIsNondestructing(); });
}

// The argument is ignored: nothing is stored or compared, so each call announces.
void ControllerConfig::zeroReferencesIs(bool) {
    Kiv::announce(this, notifiees_, AttrId::zeroReferences, [](NotifieeConst& n) { n.onZeroReferences(); });
}

Kiv::String8 ControllerConfig::attributeString(Kiv::AttributeId id) const {
    // The class's own attribute table is tried first, and other ids fall back to the Entity names.
    return Kiv::attrNameOr(attrTable, id, [&] { return Kiv::Entity::attributeString(id); });
}

ControllerConfig::NotifieeConst::~NotifieeConst() { Binding::observerGone(*this); }

void ControllerConfig::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) {
    Binding::notifierIs(*this, notifier);
}

void ControllerConfig::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    Binding::isRegisteredNotifieeIs(*this, registered);
}

} // namespace Hardware::FanController
