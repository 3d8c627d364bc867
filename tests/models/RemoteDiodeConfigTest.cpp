/*
 * Checks the attributes of a RemoteDiodeConfig and the notifications its setters send. Recorders
 * made by watch write into the fixture's one log, so the order of calls across several observers
 * can be compared as well as their content. A setter announces only a real change, while
 * zeroReferencesIs announces on every call.
 */
#include <Hardware/TempSensor/RemoteDiodeConfig.h>

#include <Kiv/Entity.h>
#include <Kiv/Ptr.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Hardware::SensorId;
using Hardware::TempSensor::RemoteDiodeConfig;
using Environment::Temperature::TempSensorConfig;
using Environment::Temperature::TempSensorStatus;
using Log = std::vector<std::string>;

// Records every callback as "<tag>:<callback>"; throws from the callback
// named in throwOn.
class Recorder : public RemoteDiodeConfig::NotifieeConst {
public:
    Recorder(Log& log, std::string tag, std::string throwOn = "") : log_(log), tag_(std::move(tag)), throwOn_(std::move(throwOn)) {}
    void onIsNondestructing() override { note("isNondestructing"); }
    void onOffset() override { note("offset"); }
    void onTruThermEnable() override { note("truThermEnable"); }
    void onAlertDisabled() override { note("alertDisabled"); }
    void onZeroReferences() override { note("zeroReferences"); }
    // Writes to the log directly instead of through note, so reporting a failure cannot throw
    // again.
    void onNotificationException(Kiv::AttributeId id) override { log_.push_back(tag_ + ":exception " + std::to_string(id)); }

private:
    // The entry is written before the throw, so a failing callback still shows in the log, ahead
    // of the exception report that follows it.
    void note(std::string const& what) {
        log_.push_back(tag_ + ":" + what);
        if (what == throwOn_) throw std::runtime_error("observer failed");
    }
    Log& log_;
    std::string tag_;
    std::string throwOn_;
};

class RemoteDiodeConfigTest : public ::testing::Test {
protected:
    // The caller must keep the returned pointer for as long as it wants to observe the sensor.
    Kiv::Ptr<Recorder> watch(std::string tag, std::string throwOn = "") {
        Kiv::Ptr<Recorder> r(new Recorder(log, std::move(tag), std::move(throwOn)));
        r->isRegisteredNotifieeIs(true);
        r->notifierIs(sensor);
        return r;
    }

    Kiv::Ptr<TempSensorConfig> envConfig{new TempSensorConfig("cfg")};
    Kiv::Ptr<TempSensorStatus> envStatus{new TempSensorStatus("status")};
    // Declared after envConfig and envStatus because members are initialized in order and its
    // constructor takes both. The two ids differ, so a mix-up would show.
    Kiv::Ptr<RemoteDiodeConfig> sensor{new RemoteDiodeConfig(SensorId(3), SensorId(17), envConfig, envStatus)};
    Log log;
};

TEST_F(RemoteDiodeConfigTest, KeepsItsConstructorValuesAndIsNamedAfterItsLocalId) {
    EXPECT_EQ(sensor->localId(), SensorId(3));
    EXPECT_EQ(sensor->globalId(), SensorId(17));
    EXPECT_EQ(sensor->tempSensorEnvConfig(), envConfig);
    EXPECT_EQ(sensor->tempSensorEnvStatus(), envStatus);
    EXPECT_EQ(sensor->name(), "3");
    EXPECT_EQ(sensor->offset(), Units::Celsius(0));
    EXPECT_FALSE(sensor->truThermEnable());
    EXPECT_FALSE(sensor->alertDisabled());
}

struct SetterCase {
    char const* callback;
    std::function<void(RemoteDiodeConfig&)> set;
    std::function<bool(RemoteDiodeConfig const&)> changed;
};
// GoogleTest finds this by argument lookup and prints the callback name for a failing case;
// without it the std::function members would show as raw bytes.
void PrintTo(SetterCase const& c, std::ostream* os) { *os << c.callback; }

class Setters : public RemoteDiodeConfigTest, public ::testing::WithParamInterface<SetterCase> {
protected:
    // A nondestructing sensor is never freed; give it back to its holder.
    void TearDown() override { sensor->isNondestructingIs(false); }
};

// The second call sets the value already held, so the log must still contain a single entry.
TEST_P(Setters, AnnounceOnlyAChange) {
    auto r = watch("A");
    GetParam().set(*sensor);
    EXPECT_TRUE(GetParam().changed(*sensor));
    GetParam().set(*sensor);   // the same value again
    EXPECT_EQ(log, Log{std::string("A:") + GetParam().callback});
}

// The offset and the two enable flags get values other than their defaults of 0 and false, or the
// first call would change nothing and announce nothing. The last lambda makes the callback name
// part of the test name, so callbacks must be unique and valid in an identifier.
INSTANTIATE_TEST_SUITE_P(
    EachSetter, Setters,
    ::testing::Values(
        SetterCase{"offset", [](RemoteDiodeConfig& s) { s.offsetIs(Units::Celsius(-1.5)); },
                   [](RemoteDiodeConfig const& s) { return s.offset() == Units::Celsius(-1.5); }},
        SetterCase{"truThermEnable", [](RemoteDiodeConfig& s) { s.truThermEnableIs(true); },
                   [](RemoteDiodeConfig const& s) { return s.truThermEnable(); }},
        SetterCase{"alertDisabled", [](RemoteDiodeConfig& s) { s.alertDisabledIs(true); },
                   [](RemoteDiodeConfig const& s) { return s.alertDisabled(); }},
        SetterCase{"isNondestructing", [](RemoteDiodeConfig& s) { s.isNondestructingIs(true); },
                   [](RemoteDiodeConfig const& s) { return s.isNondestructing(); }}),
    [](auto const& info) { return std::string(info.param.callback); });

TEST_F(RemoteDiodeConfigTest, ZeroReferencesIsAnnouncedWhateverTheArgument) {
    auto r = watch("A");
    sensor->zeroReferencesIs(false);
    sensor->zeroReferencesIs(true);
    EXPECT_EQ(log, (Log{"A:zeroReferences", "A:zeroReferences"}));
}

// A logs its call and throws; the sensor catches that and reports attribute 263, the number of
// truThermEnable, to A before it calls B. The exception does not reach the setter's caller, and
// the new value stays.
TEST_F(RemoteDiodeConfigTest, AFailingObserverIsToldAndTheNextIsStillCalled) {
    auto a = watch("A", "truThermEnable");
    auto b = watch("B");
    sensor->truThermEnableIs(true);
    EXPECT_EQ(log, (Log{"A:truThermEnable", "A:exception 263", "B:truThermEnable"}));
    EXPECT_TRUE(sensor->truThermEnable());
}

// notifierIs accepts the TempSensorConfig, but the typed notifier() then gives null, and name()
// gives an empty text instead of failing.
TEST_F(RemoteDiodeConfigTest, AnObserverBoundToAnotherTypeHasNoNotifier) {
    Kiv::Ptr<Recorder> r(new Recorder(log, "A"));
    r->isRegisteredNotifieeIs(true);
    r->notifierIs(envConfig);
    EXPECT_EQ(r->notifier(), nullptr);
    EXPECT_EQ(r->name(), "");
}

TEST_F(RemoteDiodeConfigTest, DestroyingTheSensorUnlinksItsObservers) {
    auto r = watch("A");
    r->isWeakReferenceIs(true);   // so that the observer does not keep the sensor alive
    // Drops the fixture's reference, the last one that counts. The observer hears zeroReferences
    // once and is then unlinked, so it is not left with a dangling notifier.
    sensor = nullptr;
    EXPECT_EQ(r->notifier(), nullptr);
    EXPECT_EQ(log, Log{"A:zeroReferences"});
}

TEST_F(RemoteDiodeConfigTest, NamesItsAttributes) {
    EXPECT_EQ(sensor->attributeString(RemoteDiodeConfig::AttrId::offset), "offset");
    EXPECT_EQ(sensor->attributeString(263), "truThermEnable");
    EXPECT_EQ(sensor->attributeString(264), "alertDisabled");
    EXPECT_EQ(sensor->attributeString(258), "localId");
    EXPECT_EQ(sensor->attributeString(6), "isNondestructing");
}

} // namespace
