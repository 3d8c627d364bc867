/*
 * Builds the sensor by passing both ids and the environment objects to the base and keeping only
 * the input here; attribute names come from the type's own table or else from the base.
 */
#include "entities/Sb820TempSensor.h"

namespace Hardware::Sb820 {

Sb820TempSensor::Sb820TempSensor(Hardware::SensorId localId, Hardware::SensorId globalId,
                                 Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
                                 Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus,
                                 Sb820TempInput tempInput)
    : Hardware::TempSensor::RemoteDiodeConfig(localId, globalId, tempSensorEnvConfig, tempSensorEnvStatus),
      tempInput_(tempInput) {}

Sb820TempSensor::~Sb820TempSensor() = default;

Kiv::String8 Sb820TempSensor::attributeString(Kiv::AttributeId id) const {
    // The lambda names the base class explicitly: an unqualified call would dispatch to this
    // override again and recurse without end.
    return Kiv::ownAttrNameOr(attrTable, Kiv::firstOwnIdOnModelBase, id,
                              [&] { return Hardware::TempSensor::RemoteDiodeConfig::attributeString(id); });
}

Sb820TempSensor::NotifieeConst::~NotifieeConst() = default;
Sb820TempSensor::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
