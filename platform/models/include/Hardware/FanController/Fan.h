// Hardware::FanController::Fan: the configuration of one fan of a fan
// controller, a member of the controller's fanConfig collection keyed by its
// FanId. Every value is a constructor parameter, fixed for the entity's life;
// the controller replaces a fan to change it.
//
// Ownership: holds counted references to the environment configuration and
// status (either may be null). fwkHmNext is the owning collection's link.
#pragma once

#include <Environment/Cooling/FanConfig.h>
#include <Environment/Cooling/FanStatus.h>
#include <Hardware/FanController/FanConfigGroupId.h>
#include <Hardware/FanController/FanId.h>
#include <Kiv/Entity.h>
#include <Kiv/Ptr.h>
#include <Models/Export.h>

namespace Hardware::FanController {

class MODELS_EXPORT Fan : public Kiv::Entity {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    Fan(Kiv::Name name, FanId fanId, FanConfigGroupId groupId, unsigned int pwmFrequency,
        unsigned char pulsesPerRevolution, Kiv::Ptr<Environment::Cooling::FanConfig> const& fanEnvConfig,
        Kiv::Ptr<Environment::Cooling::FanStatus> const& fanEnvStatus);
    ~Fan() override;

    FanId fanId() const { return fanId_; }
    FanConfigGroupId groupId() const { return groupId_; }
    // PWM frequency in Hz.
    unsigned int pwmFrequency() const { return pwmFrequency_; }
    // Tachometer pulses per revolution.
    unsigned char pulsesPerRevolution() const { return pulsesPerRevolution_; }
    Kiv::Ptr<Environment::Cooling::FanConfig> fanEnvConfig() const { return fanEnvConfig_; }
    Kiv::Ptr<Environment::Cooling::FanStatus> fanEnvStatus() const { return fanEnvStatus_; }

    FanId fwkKey() const { return fanId_; }
    Kiv::Ptr<Fan> fwkHmNext;

private:
    FanId fanId_;
    FanConfigGroupId groupId_;
    unsigned int pwmFrequency_;
    unsigned char pulsesPerRevolution_;
    Kiv::Ptr<Environment::Cooling::FanConfig> fanEnvConfig_;
    Kiv::Ptr<Environment::Cooling::FanStatus> fanEnvStatus_;
};

} // namespace Hardware::FanController
