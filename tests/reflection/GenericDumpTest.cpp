// The generic dump: driven by the registry and generic interfaces alone, so
// it dumps a type that only this test registers, and it names every
// attribute and member of a configuration.
#include "support/Widget.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <Fru/PciHam.h>
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

using Kiv::Ptr;

using TestSupport::Widget;

TEST(GenericDump, DumpsATypeOnlyTheTestRegisters) {
    Ptr<Widget> w(new Widget("w"));
    w->child = new Widget("inner");
    w->child->size = 4;
    // One widget is both child and peer: the dump must print it in full under child and only name
    // it, with its object id, under peer.
    w->peer = w->child;
    std::ostringstream out;
    Hardware::Sb820::genericDump(out, w.ptr());
    // Object ids are given out at run time, so the expected text is put together from those the
    // widgets got. A failing read leaves its message after an exclamation mark and the dump goes
    // on; in the inner widget the null child ends the nesting.
    std::string const id = std::to_string(w->kivObjectId()), inner = std::to_string(w->child->kivObjectId());
    EXPECT_EQ(out.str(), "Test::Widget Kiv::Entity('w' #" + id + ")\n"
                         "  size: 3\n"
                         "  child: Test::Widget Kiv::Entity('inner' #" + inner + ")\n"
                         "    size: 4\n"
                         "    child: null\n"
                         "    peer: null\n"
                         "    broken: !broken\n"
                         "  peer: Kiv::Entity('inner' #" + inner + ")\n"
                         "  broken: !broken\n");
    std::ostringstream none;
    // With no root the dump writes nothing at all, not even the word null it uses for an empty
    // attribute.
    Hardware::Sb820::genericDump(none, nullptr);
    EXPECT_EQ(none.str(), "");
}

TEST(GenericDump, NamesEveryAttributeAndMemberOfAConfiguration) {
    using namespace Hardware::Sb820;
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    // Each of the configuration's own collections gets at least one member and its ham stays
    // unset, so that counts, member lines and null all occur in the text.
    config->gpoIs("fan0", output, nullptr, 5, activeLo);
    config->gpoIs("fan1", input, nullptr, 6, activeHi);
    config->ledBlockIs("status", 1, 2, nullptr);
    config->tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(9), nullptr, nullptr, temp0);
    config->fanControllerIs("fans");
    std::ostringstream out;
    genericDump(out, config.ptr());
    std::string const text = out.str();
    // Only fragments are looked for, because object ids vary. The newline and leading spaces in a
    // fragment pin its depth: two for the configuration's attributes, four for a collection
    // member, six for a member's attributes.
    for (char const* expected :
         {"Hardware::Sb820::Sb820Config Kiv::Entity('sb820' #", "\n  ham: null\n", "\n  gpo: 2 members\n",
          "\n    ['fan0'] Hardware::Sb820::Sb820Gpo", "\n    ['fan1'] Hardware::Sb820::Sb820Gpo",
          "\n      direction: 'output'\n", "\n      offset: 6\n", "\n      polarity: 'activeHi'\n",
          "\n      activeType: 'activeNormal'\n", "\n  ledBlock: 1 members\n", "\n    ['status'] ",
          "\n      greenOffset: 2\n", "\n      ledConfig: null\n", "\n  tempSensor: 1 members\n",
          "\n    ['temp0'] Hardware::Sb820::Sb820TempSensor", "\n      globalId: 9\n", "\n      tempInput: 'temp0'\n",
          "\n  fanController: Hardware::Sb820::FanController", "\n    fanConfig: 0 members\n",
          "\n  opMode: 'normalMode'\n", "\n  configReady: false\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    // An exclamation mark stands before the message of a failed read, so its absence shows that no
    // read failed.
    EXPECT_EQ(text.find('!'), std::string::npos) << text;
}

// Two equal trees built in different orders, in one process (so their
// object ids differ): the comparable dump is the same text, the plain one
// is not. Object ids go from object texts only, and a window's constructor
// arguments are named.
TEST(GenericDump, ComparableFormIsTheSameForEqualTreesBuiltDifferently) {
    using namespace Hardware::Sb820;
    auto made = [](bool reversed) {
        Ptr<Sb820Config> c = sb820ConfigFactory("sb820");
        // The filename holds text that looks like the end of an object id, which the comparable
        // form has to leave alone.
        Ptr<Fru::PciHam> w = c->hamIs("sb820", 0, 4096, "/tmp/a #7)", "sb820", "/sys/x", Inventory::PciAddress(0, 0, 0x14, 0),
                                      Inventory::PciId(0x1002, 0x4385), true);
        std::vector<char const*> names = {"a", "b", "c"};
        if (reversed) std::reverse(names.begin(), names.end());
        for (char const* n : names) c->gpoIs(n, output, w, 3, activeLo);
        return c;
    };
    Ptr<Sb820Config> first = made(false), second = made(true);
    auto dumped = [](Ptr<Sb820Config> const& c, GenericDumpOptions o) {
        std::ostringstream out;
        genericDump(out, c.ptr(), o);
        return out.str();
    };
    std::string const text = dumped(first, GenericDumpOptions::comparable());
    EXPECT_EQ(text, dumped(second, GenericDumpOptions::comparable()));
    EXPECT_NE(dumped(first, {}), dumped(second, {}));
    for (char const* expected :
         {"Hardware::Sb820::Sb820Config Kiv::Entity('sb820')\n", "\n    ['a'] Hardware::Sb820::Sb820Gpo Kiv::Entity('sb820/a')\n",
          "\n      ham: Kiv::Entity('sb820/sb820')\n", "\n    filename: '/tmp/a #7)'\n", "\n    kind: 'pciResourceHam'\n",
          "\n    size: 4096\n", "\n    deviceName: 'sb820'\n", "\n    address: 0000:00:14.0\n", "\n    pciId: 1002:4385\n",
          "\n    terminateOnHardwareRemoval: true\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    // The offset of 20 lands on the closing bracket after "#7" in the filename line, so the
    // filename's own # is skipped and another one further on would be an object id.
    EXPECT_EQ(text.find('#', text.find("filename") + 20), std::string::npos) << text;
    // The members come out in key order, also for the second tree, which got c first: its text
    // equals this one.
    EXPECT_LT(text.find("['a']"), text.find("['b']"));
    EXPECT_LT(text.find("['b']"), text.find("['c']"));
}

} // namespace
