/*
 * Holds the settings of one remote diode and announces changes to them. Ids and environment
 * references are fixed by the constructor, while the setters share one pattern: return if the
 * value is unchanged, store it, then announce its attribute id. Binding handles the registration
 * of notifiees and the destruction of either end.
 */
#include <Hardware/TempSensor/RemoteDiodeConfig.h>

#include <Kiv/Notifier.h>
#include <Kiv/TextForms.h>

namespace Hardware::TempSensor {

using Binding = Kiv::NotifierBinding<RemoteDiodeConfig, RemoteDiodeConfig::NotifieeConst>;

RemoteDiodeConfig::RemoteDiodeConfig(SensorId localId, SensorId globalId,
                                     Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
                                     Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus)
    : Kiv::Entity(Hardware::valueToStrep(localId)),
      localId_(localId),
      globalId_(globalId),
      tempSensorEnvConfig_(tempSensorEnvConfig),
      tempSensorEnvStatus_(tempSensorEnvStatus) {}

RemoteDiodeConfig::~RemoteDiodeConfig() { Binding::notifierGone(notifiees_); }

void RemoteDiodeConfig::offsetIs(Units::Celsius const& offset) {
    // Compares doubles exactly: 1.5 after 1.5 is silent, 1.5 after 1.25 is announced. NaN equals
    // nothing, so setting it announces every time.
    if (offset == offset_) return;
    offset_ = offset;
    Kiv::announce(this, notifiees_, AttrId::offset, [](NotifieeConst& n) { n.onOffset(); });
}

void RemoteDiodeConfig::truThermEnableIs(bool enable) {
    if (enable == truThermEnable_) return;
    // Stored before the announcement, because onTruThermEnable carries no value and a notifiee has
    // to read it back.
    truThermEnable_ = enable;
    Kiv::announce(this, notifiees_, AttrId::truThermEnable, [](NotifieeConst& n) { n.onTruThermEnable(); });
}

void RemoteDiodeConfig::alertDisabledIs(bool disabled) {
    if (disabled == alertDisabled_) return;
    alertDisabled_ = disabled;
    Kiv::announce(this, notifiees_, AttrId::alertDisabled, [](NotifieeConst& n) { n.onAlertDisabled(); });
}

void RemoteDiodeConfig::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    // Qualified to reach the base setter; unqualified, the call would recurse into this function.
    Kiv::PtrInterface::isNondestructingIs(nondestructing);
    Kiv::announce(this, notifiees_, AttrId::isNondestructing, [](NotifieeConst& n) { n.onIsNondestructing(); });
}

void RemoteDiodeConfig::zeroReferencesIs(bool) {
    Kiv::announce(this, notifiees_, AttrId::zeroReferences, [](NotifieeConst& n) { n.onZeroReferences(); });
}

Kiv::String8 RemoteDiodeConfig::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Kiv::Entity::attributeString(id); });
}

RemoteDiodeConfig::NotifieeConst::~NotifieeConst() { Binding::observerGone(*this); }

void RemoteDiodeConfig::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) {
    Binding::notifierIs(*this, notifier);
}

void RemoteDiodeConfig::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    Binding::isRegisteredNotifieeIs(*this, registered);
}

} // namespace Hardware::TempSensor
