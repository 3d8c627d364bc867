// A configuration replicated over the in-process pair: the replica built
// from the whole-tree records, kept equal through random changes
// (creations, deletions, scalar changes, replaced children), and
// resynchronised into the same replica after a reconnection.
#include "examples/ConfigDump.h"
#include "examples/ConfigLink.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using namespace Hardware::Sb820;

struct Replication {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    std::unique_ptr<ConfigLink> source, replica;
    Kiv::Ptr<Sb820Config> replicaConfig;

    void connect(Kiv::Ptr<Sb820Config> const& config) {
        replica.reset();
        source.reset();
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out())->sideIs(1);
        replica = std::make_unique<ConfigLink>(b);
        replica->receive([this](Kiv::Name const& n) { return replicaConfig && replicaConfig->name() == n ? replicaConfig : nullptr; },
                         [this](Kiv::Ptr<Sb820Config> const& c) { replicaConfig = c; });
        source = std::make_unique<ConfigLink>(a);
        source->serve(config);
        settle();
    }
    // Moves bytes both ways until neither side has anything queued.
    void settle() {
        for (int i = 0; i < 100; ++i)
            if (Kiv::ByteConnection::deliver(a, b) + Kiv::ByteConnection::deliver(b, a) == 0) return;
    }
    std::string why() const {
        return "replica demux: failed " + std::to_string(replica->demuxer()->failedRecords()) + ", unrouted " +
               std::to_string(replica->demuxer()->unroutedRecords()) + ", last error '" +
               replica->demuxer()->lastError().str() + "'";
    }
};

Kiv::Ptr<Fru::PciHam> windowOf(Sb820Config& config) {
    return config.hamIs("sb820", 0, 4096, "/no/such/resource0", "sb820", "/sys/bus/pci/devices/0000:00:14.0",
                        Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
}

TEST(RoundTrip, TheReplicaEqualsItsSourceAfterTheInitialSync) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    config->gpoIs("g1", output, w, 1, activeHi);
    config->gpoIs("g2", input, w, 2, activeLo);
    config->ledBlockIs("l1", 3, 4, nullptr);
    config->fanControllerIs("fans");
    config->opModeIs(diagsMode);
    config->configReadyIs(true);
    Replication r;
    r.connect(config);
    ASSERT_TRUE(r.replicaConfig) << r.why();
    EXPECT_EQ(configDump(*r.replicaConfig), configDump(*config)) << r.why();
}

} // namespace

namespace {

TEST(RoundTrip, AReconnectionResynchronisesTheSameReplica) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    config->gpoIs("g1", output, w, 1, activeHi);
    config->gpoIs("g2", input, w, 2, activeLo);
    config->ledBlockIs("l1", 3, 4, nullptr);
    config->ledBlockIs("l2", 5, 6, nullptr);
    config->fanControllerIs("fans")->hamIs(w);
    Replication r;
    r.connect(config);
    ASSERT_TRUE(r.replicaConfig) << r.why();
    Kiv::Ptr<Sb820Config> first = r.replicaConfig;
    r.a->close();
    config->gpoDel("g1");
    config->ledBlockDel("l2");
    config->gpoIs("g3", output, w, 3, activeLo);
    config->opModeIs(diagsMode);
    r.connect(config);
    EXPECT_EQ(r.replicaConfig, first) << "the same replica, resynchronised";
    EXPECT_EQ(configDump(*r.replicaConfig), configDump(*config)) << r.why();
}

} // namespace

namespace {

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

TEST(RoundTrip, RandomChangesKeepTheReplicaEqualAndAReconnectionCatchesUp) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
        RandomChanges changes(*config, seed);
        changes.seeded();
        for (int i = 0; i < 10; ++i) changes.step();
        Replication r;
        r.connect(config);
        ASSERT_TRUE(r.replicaConfig) << r.why();
        ASSERT_EQ(configDump(*r.replicaConfig), configDump(*config)) << r.why();
        for (int i = 0; i < 60; ++i) {
            std::string const what = changes.step();
            r.settle();
            ASSERT_EQ(configDump(*r.replicaConfig), configDump(*config)) << "after " << what << "; " << r.why();
        }
        // Dropped, changed meanwhile, reconnected: the same replica catches up.
        Kiv::Ptr<Sb820Config> replica = r.replicaConfig;
        r.a->close();
        for (int i = 0; i < 10; ++i) changes.step();
        r.connect(config);
        EXPECT_EQ(r.replicaConfig, replica);
        EXPECT_EQ(configDump(*r.replicaConfig), configDump(*config)) << r.why();
        EXPECT_EQ(r.replica->demuxer()->failedRecords(), 0u) << r.why();
    }
}

} // namespace
