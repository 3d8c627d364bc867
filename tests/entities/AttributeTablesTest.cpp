// attributeString of every entity type against its attribute table: each id
// the type introduces is named by its row, and every other id (a redefined
// inherited one included) is the base's answer, unchanged.
#include "ConfigFixture.h"

#include "gpo/Sb820GpoImpl.h"

#include <Kiv/AttrTable.h>

#include <functional>
#include <string>

namespace Sb820Test {
namespace {

using Hardware::SensorId;

// One entity type under test. firstOwnId splits the ids: rows at or above it must be named by the
// type's own table, while lower ids must get whatever base returns.
struct Named {
    char const* title;
    // Called inside the test body, so each test gets its own object rather than one built when the
    // suite is set up.
    std::function<Kiv::Ptr<Kiv::Entity>()> make;
    Kiv::AttrTableView table;
    Kiv::AttributeId firstOwnId;
    // The base class's attributeString, called on the same object.
    std::function<Kiv::String8(Kiv::Entity const&, Kiv::AttributeId)> base;
};
// GoogleTest finds this by argument-dependent lookup and prints the title for a parameter, instead
// of a dump of the struct's bytes.
void PrintTo(Named const& n, std::ostream* os) { *os << n.title; }

class AttributeNames : public ::testing::TestWithParam<Named> {};

TEST_P(AttributeNames, OwnIdsAreTheTableRowsAndTheRestIsTheBasesAnswer) {
    Kiv::Ptr<Kiv::Entity> e = GetParam().make();
    int own = 0;
    for (Kiv::AttrDef const& row : GetParam().table) {
        if (row.id >= GetParam().firstOwnId) {
            EXPECT_EQ(e->attributeString(row.id), row.name) << row.id;
            ++own;
        } else {
            // Redefined rows (isNondestructing, doMakeImpl, doSet, ...) and
            // id-less rows (fwkKey) are named by the base.
            EXPECT_EQ(e->attributeString(row.id), GetParam().base(*e, row.id)) << row.id;
        }
    }
    // Without this, a table whose rows all lie below firstOwnId would pass on base comparisons
    // alone.
    EXPECT_GE(own, 1);
    // Probes ids beyond those in the table. An id that is one of the type's own rows is skipped,
    // since the loop above has checked it; 0xFFFFFFFF, for example, is compared with the base
    // unless a row carries it.
    for (Kiv::AttributeId id : {0u, 5u, 133u, 257u, 258u, 261u, 265u, 385u, 392u, 0xFFFFFFFFu}) {
        if (!Kiv::attrById(GetParam().table, id) || id < GetParam().firstOwnId) {
            EXPECT_EQ(e->attributeString(id), GetParam().base(*e, id)) << id;
        }
    }
}

// Neither T nor Base can be deduced, so each entry names both. T must be the type that the entry's
// make creates, because the static_cast is unchecked.
template <class T, class Base>
std::function<Kiv::String8(Kiv::Entity const&, Kiv::AttributeId)> baseOf() {
    // The qualified name turns off virtual dispatch. A plain call would reach the override under
    // test and compare it with itself.
    return [](Kiv::Entity const& e, Kiv::AttributeId id) { return static_cast<T const&>(e).Base::attributeString(id); };
}

// The last argument turns each title into the test name's suffix, so titles must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EachEntity, AttributeNames,
    ::testing::Values(
        Named{"Sb820Config", [] { return Kiv::Ptr<Kiv::Entity>(sb820ConfigFactory("c")); }, Sb820Config::attrTable,
              Kiv::firstOwnIdOnEntity, baseOf<Sb820Config, Kiv::Entity>()},
        Named{"LedBlock", [] { return Kiv::Ptr<Kiv::Entity>(ledBlockFactory("b", 1, 2, nullptr)); },
              LedBlock::attrTable, Kiv::firstOwnIdOnEntity, baseOf<LedBlock, Kiv::Entity>()},
        Named{"Sb820Gpo", [] { return Kiv::Ptr<Kiv::Entity>(new Sb820Gpo("g", output, nullptr, 1, activeHi)); },
              Sb820Gpo::attrTable, Kiv::firstOwnIdOnModelBase, baseOf<Sb820Gpo, Fru::Gpo>()},
        Named{"Sb820GpoImpl", [] { return Kiv::Ptr<Kiv::Entity>(new Sb820GpoImpl("d", output, activeHi)); },
              Sb820GpoImpl::attrTable, Kiv::firstOwnIdOnModelBase, baseOf<Sb820GpoImpl, Fru::GpoImpl>()},
        Named{"FanController", [] { return Kiv::Ptr<Kiv::Entity>(new FanController("f")); },
              FanController::attrTable, Kiv::firstOwnIdOnModelBase,
              baseOf<FanController, Hardware::FanController::ControllerConfig>()},
        Named{"Sb820TempSensor",
              [] {
                  return Kiv::Ptr<Kiv::Entity>(new Sb820TempSensor(SensorId(1), SensorId(2), nullptr, nullptr, temp0));
              },
              Sb820TempSensor::attrTable, Kiv::firstOwnIdOnModelBase,
              baseOf<Sb820TempSensor, Hardware::TempSensor::RemoteDiodeConfig>()}),
    [](auto const& info) { return std::string(info.param.title); });

// The same id names different attributes in different types.
TEST(AttributeNames, AnIdIsNamedByTheTypeThatOwnsIt) {
    Kiv::Ptr<Sb820Gpo> gpo(new Sb820Gpo("g", output, nullptr, 1, activeHi));
    Kiv::Ptr<Sb820GpoImpl> driver(new Sb820GpoImpl("d", output, activeHi));
    // Sibling types reuse numbers: 386 is "ham" on the driver but "direction" on the gpo, and 261,
    // "tempSensor" on the config, is left to the base on the gpo.
    EXPECT_EQ(driver->attributeString(386), "ham");
    EXPECT_EQ(gpo->attributeString(386), "direction");
    EXPECT_EQ(sb820ConfigFactory("c")->attributeString(261), "tempSensor");
    EXPECT_EQ(gpo->attributeString(261), gpo->Fru::Gpo::attributeString(261));
    EXPECT_EQ(driver->attributeString(264), driver->Fru::GpoImpl::attributeString(264));
}

// The registry finds attributes by name in the same tables.
TEST(AttributeTables, FindAnAttributeByName) {
    EXPECT_EQ(Kiv::attrByName(Sb820GpoImpl::attrTable, "gpoHamImplPresentReactor")->id, 391u);
    EXPECT_EQ(Kiv::attrByName(Sb820GpoImpl::attrTable, "ham")->id, 386u);
    EXPECT_EQ(Kiv::attrByName(Sb820Gpo::attrTable, "direction")->id, 386u);
    EXPECT_EQ(Kiv::attrByName(Sb820Gpo::attrTable, "ham")->id, 387u);
    // A name with no row in the given table yields null.
    EXPECT_EQ(Kiv::attrByName(Sb820Gpo::attrTable, "doSet"), nullptr);
}

} // namespace
} // namespace Sb820Test
