// Whole texts back to values and references, and the trailing-text refusal.
#include <HwSb820>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/Ham.h>
#include <Fru/PciHam.h>
#include <Hardware/SensorId.h>
#include <Hardware/Led/LedConfig.h>
#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Hardware::Sb820;
using Kiv::String8;

// The junk refusal of `read(text)`: its message, exception ids and flag.
struct Refusal {
    std::string message;
    Kiv::ExceptionIds ids;
    bool flag = false;
};
Refusal refusalOf(std::function<void()> const& read) {
    try {
        read();
    } catch (Kiv::RangeException const& e) {
        return {e.what(), e.exceptionIds(), e.flag()};
    }
    ADD_FAILURE() << "no RangeException";
    return {};
}

// Every enumerator reads back from its own text; a character after it is junk
// at the column just past the value.
template <class E>
void expectEnumRoundTrips(std::initializer_list<E> values) {
    for (E v : values) {
        String8 const text = stringValue(v);
        EXPECT_EQ(Kiv::strepToValue<E>(text), v) << text;
        String8 const junk = text + ")";   // ends the token: the reader stops before it
        Refusal const r = refusalOf([&] { Kiv::strepToValue<E>(junk); });
        EXPECT_EQ(r.message, "junk at column " + std::to_string(text.size()) + " deserializing " + junk.str());
        EXPECT_EQ(r.ids, Kiv::ExceptionIds(12));
        EXPECT_TRUE(r.flag);
    }
}

TEST(StrepToValue, EnumerationsRoundTripAndRefuseWhatFollows) {
    expectEnumRoundTrips({input, output});
    expectEnumRoundTrips({activeLo, activeHi});
    expectEnumRoundTrips({normalMode, diagsMode});
    expectEnumRoundTrips({tempInt, temp0, temp1, temp2, temp3});
}

TEST(StrepToValue, LeavesTextUntrimmedAndPassesReaderRefusalsOn) {
    // A trailing blank is junk too: the text is not trimmed.
    EXPECT_EQ(refusalOf([] { Kiv::strepToValue<Direction>("input "); }).message,
              "junk at column 5 deserializing input ");
    // The enumeration's own refusal, unchanged.
    EXPECT_EQ(refusalOf([] { Kiv::strepToValue<Polarity>("activehi"); }).message, "Polarity");
}

TEST(StrepToValue, LedOffsetReadsTheEmptyValueForm) {
    String8 const text = "Value('Hardware::Sb820::LedOffset', **{ }) ";
    EXPECT_TRUE(Kiv::strepToValue<LedOffset>(text) == LedOffset());
    Refusal const r = refusalOf([&] { Kiv::strepToValue<LedOffset>(text + "!"); });
    EXPECT_EQ(r.message, "junk at column " + std::to_string(text.size()) + " deserializing " + text.str() + "!");
}

TEST(StrepToValue, ReferencesFindTheirObjectOrNothing) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Kiv::Ptr<Sb820Gpo> gpo = config->gpoIs("fan0", output, nullptr, 5, activeHi);
    Kiv::Ptr<LedBlock> block = config->ledBlockIs("power", 0x40, 0x41, nullptr);

    String8 const gpoText = Kiv::valueToStrep(gpo);
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<Sb820Gpo>>(gpoText), gpo);
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<LedBlock>>(Kiv::valueToStrep(block)), block);
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<Sb820Config>>(Kiv::valueToStrep(config)), config);
    // A text that names nothing is a null reference, not an error.
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<LedBlock>>("Hardware::Sb820::LedBlock(null)"), nullptr);
    // A text naming an object of another type is refused.
    EXPECT_THROW(Kiv::strepToValue<Kiv::Ptr<LedBlock>>(gpoText), Kiv::RangeException);
    Refusal const r = refusalOf([&] { Kiv::strepToValue<Kiv::Ptr<Sb820Gpo>>(gpoText + " "); });
    EXPECT_EQ(r.message, "junk at column " + std::to_string(gpoText.size()) + " deserializing " + gpoText.str() + " ");
}

TEST(StrepToValue, ReactorReferencesAreObjectReferences) {
    Kiv::Ptr<Sb820GpoImpl> driver(new Sb820GpoImpl("fan0_sb820GpoImpl", output, activeHi));
    Kiv::Ptr<GpoHamImplPresentReactor> reactor = driver->gpoHamImplPresentReactorIs(nullptr, driver);
    String8 const text = Kiv::valueToStrep(reactor);
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<GpoHamImplPresentReactor>>(text), reactor);
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<Sb820GpoImpl>>(Kiv::valueToStrep(driver)), driver);
    driver->gpoHamImplPresentReactorDel();
}

// The two-argument entry a generic caller uses reads every reference type
// of the library, and leaves the position after what it read.
template <class T>
void expectGenericEntryReads(Kiv::Ptr<T> const& object) {
    String8 const text = Kiv::valueToStrep(object) + " rest";
    Kiv::TextPos pos = text.begin();
    EXPECT_EQ((Kiv::sequenceToValue<Kiv::Ptr<T>, Kiv::TextPos>(pos, text.end())), object) << text;
    EXPECT_EQ(pos.index(), text.size() - 5);
}

TEST(SequenceToValue, TheGenericEntryReadsEveryReferenceType) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Kiv::Ptr<Fru::PciHam> ham = config->hamIs("w", 0, 4096, "", "w", "", Inventory::PciAddress(0, 0, 0x14, 0),
                                              Inventory::PciId(0x1002, 0x4385), false);
    Kiv::Ptr<Sb820Gpo> gpo = config->gpoIs("fan0", output, ham, 5, activeHi);
    gpo->doMakeImpl();
    Kiv::Ptr<Sb820GpoImpl> driver = Kiv::dynamicPtrCast<Sb820GpoImpl>(gpo->impl());
    ASSERT_TRUE(driver);
    expectGenericEntryReads(config);
    expectGenericEntryReads(gpo);
    expectGenericEntryReads(driver);
    expectGenericEntryReads(driver->gpoHamImplPresentReactor());
    expectGenericEntryReads(config->ledBlockIs("power", 0x40, 0x41, nullptr));
    expectGenericEntryReads(config->tempSensorIs(Hardware::SensorId(0), Hardware::SensorId(10), nullptr, nullptr, tempInt));
    expectGenericEntryReads(config->fanControllerIs("fans"));
}

} // namespace

namespace {

// The six static types a reference is printed with: each names itself, for
// an object and for none; an entity passed as a Kiv::PtrInterface keeps its
// name in the text but carries the static type Kiv::PtrInterface.
TEST(ValueToStrep, ReferencesNameTheirStaticType) {
    struct Case {
        String8 text;
        std::string expected;
    };
    Case const nulls[] = {
        {Kiv::valueToStrep<Fru::Ham>(static_cast<Fru::Ham*>(nullptr)), "Fru::Ham(null)"},
        {Kiv::valueToStrep<Hardware::Led::LedConfig>(static_cast<Hardware::Led::LedConfig*>(nullptr)),
         "Hardware::Led::LedConfig(null)"},
        {Kiv::valueToStrep<Environment::Temperature::TempSensorConfig>(
             static_cast<Environment::Temperature::TempSensorConfig*>(nullptr)),
         "Environment::Temperature::TempSensorConfig(null)"},
        {Kiv::valueToStrep<Environment::Temperature::TempSensorStatus>(
             Kiv::Ptr<Environment::Temperature::TempSensorStatus>()),
         "Environment::Temperature::TempSensorStatus(null)"},
        {Kiv::valueToStrep<Kiv::Entity const>(static_cast<Kiv::Entity const*>(nullptr)), "Kiv::Entity(null)"},
        {Kiv::valueToStrep<Kiv::PtrInterface const>(static_cast<Kiv::PtrInterface const*>(nullptr)),
         "Kiv::PtrInterface(null)"},
    };
    for (Case const& c : nulls) EXPECT_EQ(c.text.str(), c.expected);

    Kiv::Ptr<Sb820Gpo> gpo(new Sb820Gpo("g", output, nullptr, 1, activeHi));
    std::string const asEntity = Kiv::valueToStrep<Kiv::Entity const>(gpo.ptr()).str();
    EXPECT_EQ(asEntity.rfind("Kiv::Entity('g' #", 0), 0u) << asEntity;
    std::string const asObject =
        Kiv::valueToStrep<Kiv::PtrInterface const>(static_cast<Kiv::PtrInterface const*>(gpo.ptr())).str();
    EXPECT_EQ(asObject.rfind("Kiv::PtrInterface('g' #", 0), 0u) << asObject;
    // Both read back to the same GPO.
    EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<Sb820Gpo>>(String8(asEntity)), gpo);
}

} // namespace
