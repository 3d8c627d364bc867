// Random changes of a configuration for the round-trip tests, and the
// window they build on.
#pragma once

#include <HwSb820>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>

#include <random>
#include <string>
#include <vector>

namespace Sb820Test {

using namespace Hardware::Sb820;

inline Kiv::Ptr<Fru::PciHam> windowOf(Sb820Config& config) {
    return config.hamIs("sb820", 0, 4096, "/no/such/resource0", "sb820", "/sys/bus/pci/devices/0000:00:14.0",
                        Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
}

// Random changes of every kind the configuration has, from a fixed seed so
// that a failure repeats: members created, deleted and replaced (same key,
// other arguments), scalars changed, the window and fan controller
// replaced; the referents come from a fixed pool sent before the
// configuration.
class RandomChanges {
public:
    RandomChanges(Sb820Config& config, unsigned seed) : config_(config), rng_(seed) {
        for (char const* n : {"ledA", "ledB"}) leds_.emplace_back(new Hardware::Led::LedConfig(n));
        for (char const* n : {"envA", "envB"}) {
            envConfigs_.emplace_back(new Environment::Temperature::TempSensorConfig(n));
            envStatuses_.emplace_back(new Environment::Temperature::TempSensorStatus(n));
        }
    }
    // Members the steps leave alone that refer to every referent, so that
    // the first sync sends them all and the stream keeps knowing them.
    void seeded() {
        Kiv::Ptr<Fru::PciHam> w = windowOf(config_);
        config_.ledBlockIs("refA", 1, 2, leds_[0]);
        config_.ledBlockIs("refB", 1, 2, leds_[1]);
        config_.tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(2), envConfigs_[0], envStatuses_[0], temp2);
        config_.tempSensorIs(Hardware::SensorId(3), Hardware::SensorId(4), envConfigs_[1], envStatuses_[1], temp3);
        config_.fanControllerIs("fans")->hamIs(w);
    }
    // The seeded members and one of every other kind: GPOs of both
    // directions, a fan of the fan controller, both scalars changed.
    void everyKind() {
        seeded();
        Kiv::Ptr<Fru::PciHam> w = config_.ham();
        config_.gpoIs("out", output, w, 3, activeLo);
        config_.gpoIs("in", input, w, 8, activeHi);
        config_.gpoIs("loose", output, nullptr, 1, activeHi);
        config_.ledBlockIs("bare", 5, 6, nullptr);
        config_.fanController()->fanConfigIs("cpu", Hardware::FanController::FanId(1),
                                             Hardware::FanController::FanConfigGroupId(2), 25000, 2, nullptr, nullptr);
        config_.opModeIs(diagsMode);
        config_.configReadyIs(true);
    }
    std::string step() {
        unsigned const what = pick(9);
        Kiv::Name const name(std::string(1, static_cast<char>('a' + pick(5))));
        Kiv::Ptr<Fru::PciHam> w = config_.ham();
        switch (what) {
        case 0:
            config_.opModeIs(pick(2) ? diagsMode : normalMode);
            return "opMode";
        case 1:
            config_.configReadyIs(pick(2));
            return "configReady";
        case 2:
        case 3: {
            // Same key, maybe other arguments: created, kept or replaced.
            Direction const d = pick(2) ? output : input;
            unsigned const offset = pick(3);
            Polarity const p = pick(2) ? activeHi : activeLo;
            if (Kiv::Ptr<Sb820Gpo> old = config_.gpo(name); old && (old->direction() != d || old->offset() != offset ||
                                                                    old->polarity() != p || old->ham() != w))
                config_.gpoDel(name);
            config_.gpoIs(name, d, w, offset, p);
            return "gpoIs " + name.str();
        }
        case 4:
            config_.gpoDel(name);
            return "gpoDel " + name.str();
        case 5: {
            unsigned const red = pick(3);
            Kiv::Ptr<Hardware::Led::LedConfig> led = pick(3) ? leds_[pick(2)] : nullptr;
            // A block's LED configuration travels with its creation only, so
            // another one replaces the block.
            if (Kiv::Ptr<LedBlock> old = config_.ledBlock(name); old && (old->redOffset() != red || old->ledConfig() != led))
                config_.ledBlockDel(name);
            config_.ledBlockIs(name, red, 7, led);
            return "ledBlockIs " + name.str();
        }
        case 6:
            config_.ledBlockDel(name);
            return "ledBlockDel " + name.str();
        case 7: {
            Sb820TempInput const input = pick(2) ? temp0 : tempInt;
            config_.tempSensorDel(input);
            unsigned const e = pick(2);
            config_.tempSensorIs(Hardware::SensorId(static_cast<std::uint8_t>(pick(4))), Hardware::SensorId(9),
                                 envConfigs_[e], envStatuses_[e], input);
            return "tempSensorIs";
        }
        default:
            config_.fanControllerIs(pick(2) ? "fans" : "blowers");
            if (config_.fanController()->ham() != w) config_.fanController()->hamIs(w);
            return "fanControllerIs";
        }
    }

private:
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
    Sb820Config& config_;
    std::mt19937 rng_;
    std::vector<Kiv::Ptr<Hardware::Led::LedConfig>> leds_;
    std::vector<Kiv::Ptr<Environment::Temperature::TempSensorConfig>> envConfigs_;
    std::vector<Kiv::Ptr<Environment::Temperature::TempSensorStatus>> envStatuses_;
};

} // namespace Sb820Test
