// The descriptors' factories that make an entity from an incoming creation
// record: arguments read in constructor order, references resolved through
// the stream's ids, bad enumerations and references of the wrong type
// refused without making anything.
#include "LogPair.h"

#include <HwSb820>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::LogPair;

// Routes creation records of `type` to its descriptor's factory; the state
// adapter is the framework's plain one, so only the factory is under test.
void acceptType(LogPair& p, char const* typeName, Kiv::KivType* type) {
    // Both callables are stored under typeName and run only when a later delivery meets a matching
    // creation record. By then this function has returned, so the type pointer is captured by
    // value; a reference to the parameter would dangle.
    p.demux->orphanFactoryIs(
        typeName,
        {[type](Kiv::Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet bits, unsigned n, Kiv::PtrInterface* owner) {
             return type->newEntity(in, bits, n, owner);
         },
         [](Kiv::Ptr<Kiv::Entity> const& e, Kiv::Kiv_BitSet bits, unsigned n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
            Kiv::PtrInterface* owner) {
             Kiv::Ptr<Kiv::StreamAdapter> sa(new Kiv::Entity::KivNboAttrLogSa(bits, n, out, owner));
             // The adapter is given its entity before it is handed back, so the caller receives
             // one that is already attached.
             sa->notifierEntityIs(e.ptr());
             return sa;
         }});
}

// GoogleTest builds a new fixture for each test, so bound ids, orphans and the count of failed
// records start over every time.
class EntitiesFromLog : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the four referenced entities already exist
    // when they are bound here. Factories and ids must both be in place before the first delivery,
    // because creation records are resolved as they are read.
    EntitiesFromLog() {
        acceptType(p, "Hardware::Sb820::Sb820Config", Sb820Config::_fwkType());
        acceptType(p, "Hardware::Sb820::FanController", FanController::_fwkType());
        acceptType(p, "Hardware::Sb820::LedBlock", LedBlock::_fwkType());
        acceptType(p, "Hardware::Sb820::Sb820Gpo", Sb820Gpo::_fwkType());
        acceptType(p, "Hardware::Sb820::Sb820TempSensor", Sb820TempSensor::_fwkType());
        // The ids step by 4, which keeps their low two bits at 01: 0x101, 0x105, 0x109, 0x10d. The
        // ids given to new entities below follow the same pattern.
        p.entityIs(window.ptr(), 0x101);
        p.entityIs(led.ptr(), 0x105);
        p.entityIs(envConfig.ptr(), 0x109);
        p.entityIs(envStatus.ptr(), 0x10d);
    }

    // Only queues the record; nothing is read until p.deliver(). Direction and polarity are plain
    // numbers rather than enumerations, so a test can write values that the enumerations do not
    // have.
    void gpoCreationIs(unsigned direction, Kiv::EntityId ham, unsigned polarity, Kiv::EntityId id) {
        p.creationIs({"Hardware::Sb820::Sb820Gpo", "Fru::Gpo"},
                     [&](Kiv::NboAttrLog::Out& out) {
                         // The order is name, direction, window reference, offset, polarity. A
                         // reference travels as the 64-bit id of a bound entity, and the offset is
                         // fixed at 7.
                         out << Kiv::String8("fan0") << direction << static_cast<unsigned long long>(ham) << 7u
                             << polarity;
                     },
                     id);
    }

    LogPair p;
    Kiv::Ptr<Fru::PciHam> window{new Fru::PciHam("sb820", 0, 4096, "/no/such/file", "sb820", "/no/such/dir",
                                                 Inventory::PciAddress(0, 0, 0x14, 0),
                                                 Inventory::PciId(0x1002, 0x4385), false)};
    Kiv::Ptr<Hardware::Led::LedConfig> led{new Hardware::Led::LedConfig("power")};
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> envConfig{
        new Environment::Temperature::TempSensorConfig("cpu")};
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> envStatus{
        new Environment::Temperature::TempSensorStatus("cpu")};
};

TEST_F(EntitiesFromLog, EachTypeReadsItsArgumentsInConstructorOrder) {
    p.creationIs({"Hardware::Sb820::Sb820Config"}, [](auto& out) { out << Kiv::String8("chip"); }, 0x11);
    p.creationIs({"Hardware::Sb820::FanController", "Hardware::FanController::ControllerConfig"},
                 [](auto& out) { out << Kiv::String8("fans"); }, 0x15);
    // Offsets 3 and 4 differ so that swapping red and green would show in the checks below; 0x105
    // refers to the bound LED configuration.
    p.creationIs({"Hardware::Sb820::LedBlock"},
                 [](auto& out) { out << Kiv::String8("front") << 3u << 4u << 0x105ull; }, 0x19);
    gpoCreationIs(1, 0x101, 1, 0x1d);
    p.creationIs({"Hardware::Sb820::Sb820TempSensor", "Hardware::TempSensor::RemoteDiodeConfig"},
                 [](auto& out) {
                     // The two sensor ids are written as single bytes, unlike the 64-bit
                     // references and the integer after them. A different width here would shift
                     // every argument that follows.
                     out.u8Is(2);
                     out.u8Is(9);
                     out << 0x109ull << 0ull << 1;
                 },
                 0x21);
    p.deliver();
    // Checked before any orphan is looked up, so a refused record is reported with the
    // demultiplexer's own error text.
    ASSERT_EQ(p.demux->failedRecords(), 0u) << p.demux->lastError();

    // The cast gives null for an entity of another type, so the assertion after it covers both
    // that id 0x11 was made and what it was made as.
    auto config = Kiv::dynamicPtrCast<Sb820Config>(p.demux->orphan(0x11));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->name(), "chip");
    auto fans = Kiv::dynamicPtrCast<FanController>(p.demux->orphan(0x15));
    ASSERT_TRUE(fans);
    EXPECT_EQ(fans->name(), "fans");
    auto block = Kiv::dynamicPtrCast<LedBlock>(p.demux->orphan(0x19));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->name(), "front");
    EXPECT_EQ(block->redOffset(), 3u);
    EXPECT_EQ(block->greenOffset(), 4u);
    // Compared with the fixture's own pointer: id 0x105 has to resolve to the entity that was
    // bound.
    EXPECT_EQ(block->ledConfig(), led);
    auto gpo = Kiv::dynamicPtrCast<Sb820Gpo>(p.demux->orphan(0x1d));
    ASSERT_TRUE(gpo);
    EXPECT_EQ(gpo->name(), "fan0");
    EXPECT_EQ(gpo->direction(), Direction::output);
    EXPECT_EQ(gpo->ham(), window);
    EXPECT_EQ(gpo->offset(), 7u);
    EXPECT_EQ(gpo->polarity(), PolarityInstance(1u));
    auto sensor = Kiv::dynamicPtrCast<Sb820TempSensor>(p.demux->orphan(0x21));
    ASSERT_TRUE(sensor);
    EXPECT_EQ(sensor->localId(), Hardware::SensorId(2));
    EXPECT_EQ(sensor->globalId(), Hardware::SensorId(9));
    EXPECT_EQ(sensor->tempSensorEnvConfig(), envConfig);
    EXPECT_FALSE(sensor->tempSensorEnvStatus()) << "0 is the null reference";
    EXPECT_EQ(sensor->tempInput(), Sb820TempInputInstance(1u));
}

TEST_F(EntitiesFromLog, BadArgumentsMakeNothingAndTheNextRecordGoesOn) {
    struct Case {
        char const* what;
        unsigned direction;
        Kiv::EntityId ham;
        unsigned polarity;
        // Null means that only the refusal is checked and not its text.
        char const* error;
    };
    Case const cases[] = {
        {"a reference to a LED configuration where a window belongs", 1, 0x105, 1, "Entity is the wrong type"},
        {"a direction this library cannot name", 7, 0x101, 1, nullptr},
        {"a polarity this library cannot name", 1, 0x101, 9, nullptr},
    };
    Kiv::EntityId id = 0x41;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one demultiplexer and its count keeps growing, so each case compares
        // with the value read just before it: 0, then 1, then 2.
        unsigned long long const failed = p.demux->failedRecords();
        gpoCreationIs(c.direction, c.ham, c.polarity, id);
        // A good record follows in the same delivery, which shows that the refusal consumed
        // exactly the bad record and left the stream readable.
        gpoCreationIs(1, 0x101, 1, id + 4);
        p.deliver();
        EXPECT_EQ(p.demux->failedRecords(), failed + 1);
        if (c.error) {
            EXPECT_EQ(p.demux->lastError(), c.error);
        }
        EXPECT_FALSE(p.demux->orphan(id));
        EXPECT_TRUE(p.demux->orphan(id + 4));
        // Each case uses two ids, id and id + 4, so a step of 8 gives fresh ones: 0x41 and 0x45,
        // then 0x49 and 0x4d, then 0x51 and 0x55.
        id += 8;
    }
}

TEST_F(EntitiesFromLog, AFactoryWithoutInputRefuses) {
    try {
        // The call bypasses the demultiplexer, so the exception reaches the test directly instead
        // of being counted as a failed record.
        Sb820Gpo::_fwkType()->newEntity(nullptr, {}, 1, nullptr);
        FAIL() << "no exception";
    } catch (Kiv::RangeException const& e) {
        EXPECT_STREQ(e.what(), "null ValidPtr");
    }
}

} // namespace
