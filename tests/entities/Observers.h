// Test observers of the configuration entities. Each writes every callback
// it gets into a shared EventLog as "<tag>:<callback>[ <key>]", and can be
// told to throw from one callback (by its name) or to take and drop a
// reference to its notifier in every callback (as real observers do).
#pragma once

#include "entities/FanController.h"
#include "entities/LedBlock.h"
#include "entities/Sb820Config.h"

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/Ptr.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Sb820Test {

using EventLog = std::vector<std::string>;

// The bookkeeping shared by the recorders below.
class Noter {
public:
    Noter(EventLog& log, std::string tag) : log_(&log), tag_(std::move(tag)) {}
    std::string throwOn;          // the callback that throws
    bool touchNotifier = false;   // take a reference to the notifier in each callback

protected:
    void note(Kiv::PtrInterface::NotifieeConst const& self, std::string const& what, std::string const& key = "") {
        log_->push_back(tag_ + ":" + what + (key.empty() ? "" : " " + key));
        if (touchNotifier) Kiv::Ptr<Kiv::PtrInterface const> held = self.notifier();
        if (what == throwOn) throw std::runtime_error(tag_ + " failed in " + what);
    }
    void noteException(Kiv::AttributeId id) { log_->push_back(tag_ + ":exception " + std::to_string(id)); }

private:
    EventLog* log_;
    std::string tag_;
};

class ConfigRecorder : public Hardware::Sb820::Sb820Config::NotifieeConst, public Noter {
public:
    using Noter::Noter;
    void onIsNondestructing() override { note(*this, "isNondestructing"); }
    void onHam() override { note(*this, "ham"); }
    void onGpo(Kiv::Name const& name) override { note(*this, "gpo", name.str()); }
    void onGpokivImmediate() override { note(*this, "gpokivImmediate"); }
    void onGpo() override { note(*this, "gpo()"); }
    void onLedBlock(Kiv::Name const& name) override { note(*this, "ledBlock", name.str()); }
    void onLedBlockkivImmediate() override { note(*this, "ledBlockkivImmediate"); }
    void onLedBlock() override { note(*this, "ledBlock()"); }
    void onTempSensor(Hardware::Sb820::Sb820TempInput input) override {
        note(*this, "tempSensor", std::to_string(static_cast<unsigned>(input)));
    }
    void onTempSensorkivImmediate() override { note(*this, "tempSensorkivImmediate"); }
    void onTempSensor() override { note(*this, "tempSensor()"); }
    void onFanController() override { note(*this, "fanController"); }
    void onOpMode() override { note(*this, "opMode"); }
    void onConfigReady() override { note(*this, "configReady"); }
    void onZeroReferences() override { note(*this, "zeroReferences"); }
    void onNotificationException(Kiv::AttributeId id) override { noteException(id); }
};

// Stands in for the observer of an attribute-log state adapter: its reactor
// is a Kiv::Entity::KivNboAttrLogSa, so it is linked at the head of the list.
class StateAdapterRecorder : public ConfigRecorder {
public:
    using ConfigRecorder::ConfigRecorder;
    Kiv::PtrInterface::NotifieeConst* kivRawReactor() const override { return adapter_.ptr(); }

private:
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> adapter_{new Kiv::Entity::KivNboAttrLogSa};
};

class LedBlockRecorder : public Hardware::Sb820::LedBlock::NotifieeConst, public Noter {
public:
    using Noter::Noter;
    void onIsNondestructing() override { note(*this, "isNondestructing"); }
    void onLedConfig() override { note(*this, "ledConfig"); }
    void onZeroReferences() override { note(*this, "zeroReferences"); }
    void onNotificationException(Kiv::AttributeId id) override { noteException(id); }
};

class FanControllerRecorder : public Hardware::Sb820::FanController::NotifieeConst, public Noter {
public:
    using Noter::Noter;
    void onFanConfig(Hardware::FanController::FanId id) override { note(*this, "fanConfig", std::to_string(id.value())); }
    void onFanConfigkivImmediate() override { note(*this, "fanConfigkivImmediate"); }
    void onFanConfig() override { note(*this, "fanConfig()"); }
    void onHam() override { note(*this, "ham"); }
    void onNotificationException(Kiv::AttributeId id) override { noteException(id); }
};

// An observer of the fan-controller library's base type only.
class ControllerConfigRecorder : public Hardware::FanController::ControllerConfig::NotifieeConst, public Noter {
public:
    using Noter::Noter;
    void onFanConfig(Hardware::FanController::FanId id) override { note(*this, "fanConfig", std::to_string(id.value())); }
    void onFanConfigkivImmediate() override { note(*this, "fanConfigkivImmediate"); }
    void onFanConfig() override { note(*this, "fanConfig()"); }
    void onNotificationException(Kiv::AttributeId id) override { noteException(id); }
};

// Registers the observer, then binds it, as the library's own observers do.
template <class Observer, class Notifier>
Kiv::Ptr<Observer> watching(Kiv::Ptr<Observer> observer, Kiv::Ptr<Notifier> const& notifier) {
    observer->isRegisteredNotifieeIs(true);
    observer->notifierIs(notifier);
    return observer;
}

} // namespace Sb820Test
