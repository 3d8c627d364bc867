/*
 * Checks how an Sb820Config creates, repeats, replaces, deletes and announces what it holds: three
 * keyed collections (GPOs, LED blocks, temperature sensors), two single children (ham and fan
 * controller) and a few scalars. Tests of announcements compare the shared log, where the observer
 * tagged A notes its callbacks, with the exact entries expected, so an extra, missing or reordered
 * one fails. Where creation is only preparation, the log is cleared before the step under test.
 * The parameterized part runs a table of cases that repeat a member with a changed argument and
 * expect a NameInUseException with a given text.
 */
#include "ConfigFixture.h"

#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <functional>
#include <string>

namespace Sb820Test {
namespace {

using Hardware::SensorId;

// Builds its own configuration instead of using the fixture, whose configuration already has a ham
// that a test below replaces.
TEST(Sb820Config, StartsEmpty) {
    Kiv::Ptr<Sb820Config> c = sb820ConfigFactory("chip");
    EXPECT_EQ(c->name(), "chip");
    EXPECT_EQ(c->parentRaw(), nullptr);
    EXPECT_EQ(c->ham(), nullptr);
    // The counts are unsigned, so a sum of zero shows that none of the three collections has a
    // member.
    EXPECT_EQ(c->gpos() + c->ledBlocks() + c->tempSensors(), 0u);
    EXPECT_EQ(c->fanController(), nullptr);
    EXPECT_EQ(c->opMode(), normalMode);
    EXPECT_FALSE(c->configReady());
    EXPECT_TRUE(c->kivHasAttrLogInterface());
}

// The key decides whether a member exists: with equal arguments the second call hands back the
// existing object and stays silent. Six calls therefore leave three log entries.
TEST_F(ConfigTest, RecreatingAMemberWithTheSameArgumentsReturnsItAndAnnouncesOnce) {
    Kiv::Ptr<Sb820Gpo> g = config->gpoIs("fan0", output, window, 5, activeHi);
    EXPECT_EQ(config->gpoIs("fan0", output, window, 5, activeHi), g);
    Kiv::Ptr<LedBlock> b = config->ledBlockIs("power", 0x40, 0x41, ledConfig);
    EXPECT_EQ(config->ledBlockIs("power", 0x40, 0x41, ledConfig), b);
    Kiv::Ptr<Sb820TempSensor> s = config->tempSensorIs(SensorId(1), SensorId(9), envConfig, envStatus, temp0);
    EXPECT_EQ(config->tempSensorIs(SensorId(1), SensorId(9), envConfig, envStatus, temp0), s);
    // The sensor is logged under its input, not its local id. temp0 has the value 1, which here
    // happens to equal SensorId(1); the deletion test puts SensorId(1) on temp3 and logs 4.
    EXPECT_EQ(log, (EventLog{"A:gpo fan0", "A:ledBlock power", "A:tempSensor 1"}));

    EXPECT_EQ(config->gpo("fan0"), g);
    EXPECT_EQ(g->parentRaw(), config.ptr());
    EXPECT_EQ(g->uriPath(), "/sb820/gpo/fan0");
    EXPECT_EQ(b->parentAttr(), "ledBlock");
    EXPECT_EQ(s->parentAttr(), "tempSensor");
    EXPECT_EQ(config->tempSensor(temp0), s);
    // Looking up an input without a sensor gives null, so callers must test the result before
    // using it.
    EXPECT_EQ(config->tempSensor(temp1), nullptr);
}

// The input alone is the key of a sensor. Equal local and global ids on temp0 and temp1 are no
// conflict, whereas other ids on an occupied input are, as the tempSensorLocalId case shows.
TEST_F(ConfigTest, SensorsWithTheSameIdsOnOtherInputsAreSeparateMembers) {
    auto s0 = config->tempSensorIs(SensorId(1), SensorId(9), envConfig, envStatus, temp0);
    auto s1 = config->tempSensorIs(SensorId(1), SensorId(9), envConfig, envStatus, temp1);
    EXPECT_NE(s0, s1);
    EXPECT_EQ(config->tempSensors(), 2u);
    EXPECT_EQ(s1->tempInput(), temp1);
}

// ---- re-creation with another argument

class Reinstantiation;

// Both steps are functions of the running test because the table is built at registration, before
// a fixture exists. The windows and configurations they pass, and the texts that valueToStrep
// makes of those pointers, are known only once the test object is constructed.
struct ReinstantiationCase {
    char const* title;
    // Makes the member, then re-creates it with one or more other arguments.
    std::function<void(Reinstantiation&)> recreate;
    // The whole message.
    std::function<std::string(Reinstantiation&)> expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ReinstantiationCase. Without it a failing case would be printed as raw bytes.
void PrintTo(ReinstantiationCase const& c, std::ostream* os) { *os << c.title; }

// The case lambdas are not members of the fixture, so what they need must be reachable through
// public accessors. These return references, which are good only while the test object lives.
class Reinstantiation : public ConfigTest, public ::testing::WithParamInterface<ReinstantiationCase> {
public:
    // The fixture's members, for the case table.
    Sb820Config& cfg() { return *config; }
    Kiv::Ptr<Fru::Ham> const& win() const { return window; }
    Kiv::Ptr<Fru::Ham> const& otherWin() const { return otherWindow; }
    Kiv::Ptr<Hardware::Led::LedConfig> const& led() const { return ledConfig; }
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tsConfig() const { return envConfig; }
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tsStatus() const { return envStatus; }

private:
    // A second window object, needed to repeat a GPO with a ham that is neither the first one nor
    // null.
    Kiv::Ptr<Fru::Ham> otherWindow{new Fru::Ham("other", Fru::HamType{}, nullptr, 0, 16, "")};
};

// wanted is the value in the refused call, current the one the member keeps. The name gets its
// quotes and the attribute its underscore here, but the values are inserted as given, so callers
// pass enumerators already quoted and numbers bare: offset, 4294967295 and 5 give "_offset has a
// different value of 4294967295 than the current value of 5".
std::string message(char const* name, char const* attribute, std::string const& wanted, std::string const& current) {
    return std::string("Reinstantiating the entity with name '") + name + "' where constructor parameter attribute _" +
           attribute + " has a different value of " + wanted + " than the current value of " + current +
           " not allowed";
}

TEST_P(Reinstantiation, RaisesNameInUseWithTheExactTextAndChangesNothing) {
    try {
        GetParam().recreate(*this);
        // Records a failure without leaving the test, so the log and the count below are still
        // checked. An exception of another type is not caught here and fails the test by itself.
        ADD_FAILURE() << "re-creation was accepted";
    } catch (Kiv::NameInUseException const& e) {
        // The right side is a std::string, so the characters are compared, not the addresses.
        EXPECT_EQ(e.what(), GetParam().expected(*this));
    }
    // Only the first creation was announced; the collections hold one member.
    EXPECT_EQ(log.size(), 1u);
    // A case works on one collection, so a total of one means that the refused call neither added
    // a member nor removed the first.
    EXPECT_EQ(config->gpos() + config->ledBlocks() + config->tempSensors(), 1u);
}

// The titles become test names through the lambda at the end, so they must be unique and hold only
// characters GoogleTest allows in names, such as letters and digits. A case that targets one
// argument keeps those compared before it equal, since only the first difference is reported.
INSTANTIATE_TEST_SUITE_P(
    EachComparedArgument, Reinstantiation,
    ::testing::Values(
        ReinstantiationCase{"gpoDirection",
                            [](Reinstantiation& r) {
                                r.cfg().gpoIs("fan0", output, r.win(), 5, activeHi);
                                r.cfg().gpoIs("fan0", input, r.win(), 5, activeHi);
                            },
                            [](Reinstantiation&) { return message("fan0", "direction", "'input'", "'output'"); }},
        ReinstantiationCase{"gpoHam",
                            [](Reinstantiation& r) {
                                r.cfg().gpoIs("fan0", output, r.win(), 5, activeHi);
                                r.cfg().gpoIs("fan0", output, r.otherWin(), 5, activeHi);
                            },
                            [](Reinstantiation& r) {
                                return message("fan0", "ham", Kiv::valueToStrep(r.otherWin()).str(),
                                               Kiv::valueToStrep(r.win()).str());
                            }},
        ReinstantiationCase{"gpoNullHam",
                            [](Reinstantiation& r) {
                                r.cfg().gpoIs("fan0", output, r.win(), 5, activeHi);
                                // Null is compared like any other value: it differs from the
                                // existing window and appears in the text as the type name with
                                // (null).
                                r.cfg().gpoIs("fan0", output, nullptr, 5, activeHi);
                            },
                            [](Reinstantiation& r) {
                                return message("fan0", "ham", "Fru::Ham(null)", Kiv::valueToStrep(r.win()).str());
                            }},
        ReinstantiationCase{"gpoOffset",
                            [](Reinstantiation& r) {
                                r.cfg().gpoIs("fan0", output, r.win(), 5, activeHi);
                                // 4294967295 is the largest 32-bit unsigned value; the text must
                                // show it as such and not as -1.
                                r.cfg().gpoIs("fan0", output, r.win(), 4294967295u, activeHi);
                            },
                            [](Reinstantiation&) { return message("fan0", "offset", "4294967295", "5"); }},
        ReinstantiationCase{"gpoPolarity",
                            [](Reinstantiation& r) {
                                r.cfg().gpoIs("fan0", output, r.win(), 5, activeHi);
                                r.cfg().gpoIs("fan0", output, r.win(), 5, activeLo);
                            },
                            [](Reinstantiation&) { return message("fan0", "polarity", "'activeLo'", "'activeHi'"); }},
        ReinstantiationCase{"gpoDirectionBeforePolarity",
                            [](Reinstantiation& r) {
                                r.cfg().gpoIs("fan0", output, r.win(), 5, activeHi);
                                // Direction and polarity both differ, but the message reports
                                // direction alone: it is compared first, and the first difference
                                // ends the comparison.
                                r.cfg().gpoIs("fan0", input, r.win(), 5, activeLo);
                            },
                            [](Reinstantiation&) { return message("fan0", "direction", "'input'", "'output'"); }},
        ReinstantiationCase{"ledBlockRedOffsetFirst",
                            [](Reinstantiation& r) {
                                r.cfg().ledBlockIs("power", 0x40, 0x41, r.led());
                                // All three arguments differ and only redOffset is reported.
                                // Offsets are printed in decimal: 0x42 is 66 and 0x40 is 64.
                                r.cfg().ledBlockIs("power", 0x42, 0x43, nullptr);
                            },
                            [](Reinstantiation&) { return message("power", "redOffset", "66", "64"); }},
        ReinstantiationCase{"ledBlockGreenOffset",
                            [](Reinstantiation& r) {
                                r.cfg().ledBlockIs("power", 0x40, 0x41, r.led());
                                // Red stays 0x40 so that the comparison gets as far as green: 0x43
                                // is 67, against 0x41, which is 65.
                                r.cfg().ledBlockIs("power", 0x40, 0x43, r.led());
                            },
                            [](Reinstantiation&) { return message("power", "greenOffset", "67", "65"); }},
        ReinstantiationCase{"ledBlockLedConfig",
                            [](Reinstantiation& r) {
                                r.cfg().ledBlockIs("power", 0x40, 0x41, r.led());
                                r.cfg().ledBlockIs("power", 0x40, 0x41, nullptr);
                            },
                            [](Reinstantiation& r) {
                                return message("power", "ledConfig", "Hardware::Led::LedConfig(null)",
                                               Kiv::valueToStrep(r.led()).str());
                            }},
        // After ledConfigIs the block's configuration is the new one; the old
        // one no longer repeats the block.
        ReinstantiationCase{"ledBlockEarlierLedConfig",
                            [](Reinstantiation& r) {
                                // The null set through ledConfigIs becomes the current value, so
                                // the message is that of the previous case with both sides
                                // swapped. The setter must add nothing to the configuration's log,
                                // as the test allows one entry.
                                r.cfg().ledBlockIs("power", 0x40, 0x41, r.led())->ledConfigIs(nullptr);
                                r.cfg().ledBlockIs("power", 0x40, 0x41, r.led());
                            },
                            [](Reinstantiation& r) {
                                return message("power", "ledConfig", Kiv::valueToStrep(r.led()).str(),
                                               "Hardware::Led::LedConfig(null)");
                            }},
        ReinstantiationCase{"tempSensorLocalId",
                            [](Reinstantiation& r) {
                                r.cfg().tempSensorIs(SensorId(1), SensorId(9), r.tsConfig(), r.tsStatus(), temp2);
                                // Both ids differ, 2 and 8 against 1 and 9, and the local one is
                                // reported. The input is unchanged, so the call still means the
                                // same member. The message calls it '1', after the local id it was
                                // created with, not the 2 now asked for.
                                r.cfg().tempSensorIs(SensorId(2), SensorId(8), r.tsConfig(), r.tsStatus(), temp2);
                            },
                            [](Reinstantiation&) { return message("1", "localId", "2", "1"); }},
        ReinstantiationCase{"tempSensorGlobalId",
                            [](Reinstantiation& r) {
                                r.cfg().tempSensorIs(SensorId(1), SensorId(9), r.tsConfig(), r.tsStatus(), temp2);
                                r.cfg().tempSensorIs(SensorId(1), SensorId(255), r.tsConfig(), r.tsStatus(), temp2);
                            },
                            [](Reinstantiation&) { return message("1", "globalId", "255", "9"); }},
        ReinstantiationCase{"tempSensorEnvConfig",
                            [](Reinstantiation& r) {
                                r.cfg().tempSensorIs(SensorId(1), SensorId(9), r.tsConfig(), r.tsStatus(), temp2);
                                r.cfg().tempSensorIs(SensorId(1), SensorId(9), nullptr, r.tsStatus(), temp2);
                            },
                            [](Reinstantiation& r) {
                                return message("1", "tempSensorEnvConfig",
                                               "Environment::Temperature::TempSensorConfig(null)",
                                               Kiv::valueToStrep(r.tsConfig()).str());
                            }},
        ReinstantiationCase{"tempSensorEnvStatus",
                            [](Reinstantiation& r) {
                                // Here null is the stored status and the real one is refused, so a
                                // missing status cannot be filled in by repeating the call.
                                r.cfg().tempSensorIs(SensorId(1), SensorId(9), r.tsConfig(), nullptr, temp2);
                                r.cfg().tempSensorIs(SensorId(1), SensorId(9), r.tsConfig(), r.tsStatus(), temp2);
                            },
                            [](Reinstantiation& r) {
                                return message("1", "tempSensorEnvStatus", Kiv::valueToStrep(r.tsStatus()).str(),
                                               "Environment::Temperature::TempSensorStatus(null)");
                            }}),
    [](auto const& info) { return std::string(info.param.title); });

// ---- deletion

TEST_F(ConfigTest, DeletingAnAbsentKeyReturnsNullAndAnnouncesNothing) {
    config->gpoIs("fan0", output, window, 5, activeHi);
    log.clear();
    EXPECT_EQ(config->gpoDel("fan1"), nullptr);
    // fan0 exists, but as a GPO: the collections are keyed separately, so the LED blocks have no
    // such key.
    EXPECT_EQ(config->ledBlockDel("fan0"), nullptr);
    EXPECT_EQ(config->tempSensorDel(temp3), nullptr);
    // An iterator that has run past the last member has a null ptr, and deleting through it
    // returns null without an announcement.
    auto end = config->gpoIter();
    while (end.ptr()) ++end;
    EXPECT_EQ(config->gpoDel(end), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(ConfigTest, DeletingAMemberMakesItParentlessAndAnnouncesItsKey) {
    auto g = config->gpoIs("fan0", output, window, 5, activeHi);
    auto b = config->ledBlockIs("power", 1, 2, nullptr);
    auto s = config->tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, temp3);
    // Drops the three creation entries, because deletion reports through the same callbacks with
    // the same keys and the two could not be told apart.
    log.clear();
    EXPECT_EQ(config->gpoDel("fan0"), g);
    EXPECT_EQ(config->ledBlockDel("power"), b);
    EXPECT_EQ(config->tempSensorDel(temp3), s);
    EXPECT_EQ(log, (EventLog{"A:gpo fan0", "A:ledBlock power", "A:tempSensor 4"}));
    // The local pointers keep the members alive after their deletion, so that the cleared parent
    // can still be read.
    EXPECT_EQ(g->parentRaw(), nullptr);
    EXPECT_EQ(b->parentRaw(), nullptr);
    EXPECT_EQ(s->parentRaw(), nullptr);
    EXPECT_EQ(config->gpo("fan0"), nullptr);
}

TEST_F(ConfigTest, DelAllAnnouncesEachMemberOnceInIterationOrder) {
    for (char const* n : {"fan0", "fan1", "fan2"}) config->gpoIs(n, output, window, 5, activeHi);
    for (char const* n : {"red", "green"}) config->ledBlockIs(n, 1, 2, nullptr);
    for (Sb820TempInput in : {tempInt, temp3}) config->tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, in);
    // The order is read from the iterators rather than written out, so the test does not assume
    // that members come in creation order. It has to be collected before the deletions, which
    // empty the collections.
    EventLog expected;
    for (auto i = config->gpoIterConst(); i.ptr(); ++i) expected.push_back("A:gpo " + i->name().str());
    for (auto i = config->ledBlockIterConst(); i.ptr(); ++i) expected.push_back("A:ledBlock " + i->name().str());
    for (auto i = config->tempSensorIterConst(); i.ptr(); ++i)
        expected.push_back("A:tempSensor " + std::to_string(unsigned(i->tempInput())));
    log.clear();
    config->gpoDelAll();
    config->ledBlockDelAll();
    config->tempSensorDelAll();
    EXPECT_EQ(log, expected);
    EXPECT_EQ(config->gpos() + config->ledBlocks() + config->tempSensors(), 0u);
}

TEST_F(ConfigTest, DeletingByIteratorLeavesTheIteratorOnTheMemberAndAdvancingContinues) {
    for (char const* n : {"a", "b", "c", "d"}) config->ledBlockIs(n, 1, 2, nullptr);
    // Notes the real iteration order first, so the test does not depend on it being a, b, c, d.
    std::vector<std::string> order;
    for (auto i = config->ledBlockIterConst(); i.ptr(); ++i) order.push_back(i->name().str());
    auto i = config->ledBlockIter();
    ++i;   // delete the second member
    // The iterator stays on the removed member, order[1], and must still find its successor: the
    // next step lands on order[2], and three of the four blocks remain. A loop may thus delete the
    // current member and go on.
    Kiv::Ptr<LedBlock> gone = config->ledBlockDel(i);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->name(), order[1]);
    EXPECT_EQ(i.ptr(), gone.ptr());
    ++i;
    // Ends the test here on null, because the next line dereferences the iterator.
    ASSERT_NE(i.ptr(), nullptr);
    EXPECT_EQ(i->name(), order[2]);
    EXPECT_EQ(config->ledBlocks(), 3u);
}

TEST_F(ConfigTest, AnIteratorOfAnotherConfigurationDeletesNothing) {
    config->gpoIs("fan0", output, window, 5, activeHi);
    Kiv::Ptr<Sb820Config> other = sb820ConfigFactory("other");
    other->gpoIs("fan0", output, window, 5, activeHi);
    // Both configurations have a fan0, so a deletion that looked only at the iterator's key would
    // remove the wrong GPO here.
    auto i = other->gpoIter();
    EXPECT_EQ(config->gpoDel(i), nullptr);
    EXPECT_EQ(config->gpos(), 1u);
}

// An iterator whose member was deleted and whose key was then taken by a
// new member must not delete the newcomer: it was never the iterator's.
TEST_F(ConfigTest, AnIteratorOnADeletedMemberDeletesNothingEvenWhenItsKeyIsTakenAgain) {
    // Holding the old members in g, b and s keeps their addresses from being reused, so comparing
    // pointers does tell old from new.
    auto g = config->gpoIs("fan0", output, window, 5, activeHi);
    auto b = config->ledBlockIs("power", 1, 2, nullptr);
    auto s = config->tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, temp3);
    auto gi = config->gpoIter();
    auto bi = config->ledBlockIter();
    auto si = config->tempSensorIter();
    config->gpoDel("fan0");
    config->ledBlockDel("power");
    config->tempSensorDel(temp3);
    // Key and arguments are the same as before, so only the object's identity separates g2 from
    // the member that gi stands on.
    auto g2 = config->gpoIs("fan0", output, window, 5, activeHi);
    auto b2 = config->ledBlockIs("power", 1, 2, nullptr);
    auto s2 = config->tempSensorIs(SensorId(1), SensorId(2), nullptr, nullptr, temp3);
    log.clear();
    EXPECT_EQ(config->gpoDel(gi), nullptr);
    EXPECT_EQ(config->ledBlockDel(bi), nullptr);
    EXPECT_EQ(config->tempSensorDel(si), nullptr);
    EXPECT_EQ(config->gpo("fan0"), g2);
    EXPECT_EQ(config->ledBlock("power"), b2);
    EXPECT_EQ(config->tempSensor(temp3), s2);
    EXPECT_EQ(gi.ptr(), g.ptr());
    EXPECT_EQ(bi.ptr(), b.ptr());
    EXPECT_EQ(si.ptr(), s.ptr());
    EXPECT_TRUE(log.empty());
}

TEST_F(ConfigTest, AMutableIteratorKeepsTheConfigurationAlive) {
    Kiv::Ptr<LedBlock> b = config->ledBlockIs("power", 1, 2, nullptr);
    a = nullptr;   // the observer would keep it alive too
    auto i = config->ledBlockIter();
    // From here the iterator holds the last reference to the configuration. The block does not
    // count: a member has only a raw pointer to its parent, which is cleared when the
    // configuration goes.
    config = nullptr;
    EXPECT_NE(b->parentRaw(), nullptr);
    EXPECT_EQ(i.config()->ledBlock("power"), b);
    i = {};
    EXPECT_EQ(b->parentRaw(), nullptr);   // the configuration has gone and let its block go
}

// The key goes to the observers as given, without a matching member: this test creates none. temp1
// is logged by its value, 2.
TEST_F(ConfigTest, NotifyAnnouncesAnInPlaceChange) {
    config->gpoNotify("fan9");   // any key: the member need not exist
    config->ledBlockNotify("power");
    config->tempSensorNotify(temp1);
    EXPECT_EQ(log, (EventLog{"A:gpo fan9", "A:ledBlock power", "A:tempSensor 2"}));
}

// ---- singletons

TEST_F(ConfigTest, HamIsKeepsAnIdenticalWindowAndReplacesADifferentOne) {
    // The fixture has already set this window. chipWindow with its default arguments repeats it,
    // so the same object comes back and nothing is logged.
    Kiv::Ptr<Fru::PciHam> first = config->ham();
    EXPECT_EQ(chipWindow(*config), first);
    EXPECT_TRUE(log.empty());

    Kiv::Ptr<Fru::PciHam> second = chipWindow(*config, 8192);   // only the size differs
    EXPECT_NE(second, first);
    EXPECT_EQ(config->ham(), second);
    EXPECT_EQ(first->parentRaw(), nullptr);
    EXPECT_EQ(second->parentRaw(), config.ptr());
    EXPECT_EQ(second->parentAttr(), "ham");
    EXPECT_EQ(second->size(), 8192u);
    // Replacing is one announcement, not one for the removal and one for the new window. onHam
    // carries no value, so an observer must read ham() to learn the new state.
    EXPECT_EQ(log, EventLog{"A:ham"});

    EXPECT_EQ(config->hamDel(), second);
    EXPECT_EQ(config->hamDel(), nullptr);
    EXPECT_EQ(second->parentRaw(), nullptr);
    // The second entry comes from the first hamDel; the second hamDel finds nothing and is silent.
    EXPECT_EQ(log, (EventLog{"A:ham", "A:ham"}));
}

// The name is the only argument, so another name means another controller rather than an error.
// The three entries stand for the creation, the replacement and the successful deletion; the
// repeated fans and the second deletion add none.
TEST_F(ConfigTest, FanControllerIsKeepsTheSameNameAndReplacesAnother) {
    Kiv::Ptr<FanController> f = config->fanControllerIs("fans");
    EXPECT_EQ(config->fanControllerIs("fans"), f);
    EXPECT_EQ(f->parentAttr(), "fanController");
    Kiv::Ptr<FanController> g = config->fanControllerIs("fans2");
    EXPECT_NE(g, f);
    EXPECT_EQ(f->parentRaw(), nullptr);
    EXPECT_EQ(g->parentRaw(), config.ptr());
    EXPECT_EQ(config->fanControllerDel(), g);
    EXPECT_EQ(config->fanControllerDel(), nullptr);
    EXPECT_EQ(g->parentRaw(), nullptr);
    EXPECT_EQ(log, (EventLog{"A:fanController", "A:fanController", "A:fanController"}));
}

// ---- scalars and framework flags

TEST_F(ConfigTest, ScalarsAnnounceOnlyChanges) {
    // These are the starting values, as StartsEmpty shows, so setting them is no change.
    config->opModeIs(normalMode);
    config->configReadyIs(false);
    EXPECT_TRUE(log.empty());
    config->opModeIs(diagsMode);
    config->opModeIs(diagsMode);
    config->configReadyIs(true);
    config->configReadyIs(true);
    EXPECT_EQ(log, (EventLog{"A:opMode", "A:configReady"}));
    EXPECT_EQ(config->opMode(), diagsMode);
    EXPECT_TRUE(config->configReady());
}

// The setter stores the number without checking its range. Code that switches on opMode() must
// therefore cope with values that match no enumerator.
TEST_F(ConfigTest, OpModeKeepsAWordOutsideTheEnumeration) {
    config->opModeIs(static_cast<OperationalMode>(7));
    EXPECT_EQ(static_cast<unsigned>(config->opMode()), 7u);
    EXPECT_EQ(log, EventLog{"A:opMode"});
}

// Unlike the scalars and isNondestructing, this setter does not look for a change: false and true
// both reach the observer.
TEST_F(ConfigTest, ZeroReferencesIsAnnouncedWhateverTheArgument) {
    config->zeroReferencesIs(false);
    config->zeroReferencesIs(true);
    EXPECT_EQ(log, (EventLog{"A:zeroReferences", "A:zeroReferences"}));
}

TEST_F(ConfigTest, IsNondestructingAnnouncesOnlyAChange) {
    // The flag starts as false. Of the four calls, this one and the repeated true change nothing,
    // which leaves two entries.
    config->isNondestructingIs(false);
    config->isNondestructingIs(true);
    EXPECT_TRUE(config->isNondestructing());
    config->isNondestructingIs(true);
    config->isNondestructingIs(false);
    EXPECT_EQ(log, (EventLog{"A:isNondestructing", "A:isNondestructing"}));
}

TEST_F(ConfigTest, NamesItsAttributes) {
    std::vector<std::string> names;
    // Relies on the ids from ham to configReady being consecutive. A new attribute between them
    // makes the list longer and must be added to the expected names in id order.
    for (Kiv::AttributeId id = Sb820Config::AttrId::ham; id <= Sb820Config::AttrId::configReady; ++id)
        names.push_back(config->attributeString(id).str());
    EXPECT_EQ(names, (std::vector<std::string>{"ham", "gpo", "ledBlock", "tempSensor", "fanController", "opMode",
                                               "configReady"}));
    // 6 lies outside the configuration's own range of ids walked above and still gets its name.
    EXPECT_EQ(config->attributeString(6), "isNondestructing");
}

} // namespace
} // namespace Sb820Test
