// Changes read back through the generic interface: what a watch of a tree
// reports, as the one line a person reads, for every kind of attribute,
// and the cases a watch of the library's types does not reach on a type
// only the tests register.
#include "support/Widget.h"

#include <HwSb820>

#include <Fru/Gpo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::Ptr;
using TestSupport::Widget;

std::string text(Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key = nullptr,
                 GenericDumpOptions o = GenericDumpOptions::comparable()) {
    return genericChangeText(genericChange(e, id, key), o);
}

TEST(GenericChange, EachChangeOfAWatchedTreeIsOneLineAsTheDumpWritesIt) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    std::vector<std::string> heard;
    TreeWatch watch(config, [&](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
        heard.push_back(text(e, id, key));
    });
    config->opModeIs(diagsMode);
    config->gpoIs("fan0", output, nullptr, 5, activeLo);
    config->gpo("fan0")->activeTypeIs(Fru::activeInverted);
    config->fanControllerIs("fans");
    config->gpoDel("fan0");
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "sb820 opMode: 'diagsMode'",
                         "sb820 gpo['fan0']: Hardware::Sb820::Sb820Gpo Kiv::Entity('sb820/fan0')",
                         "sb820/fan0 activeType: 'activeInverted'",
                         "sb820 fanController: Hardware::Sb820::FanController Kiv::Entity('sb820/fans')",
                         "sb820 gpo['fan0']: removed",
                     }));

    config->gpoIs("fan1", input, nullptr, 6, activeHi);
    GenericChange const whole = genericChange(*config, config->fwkType()->attribute("gpo")->id(), nullptr);
    EXPECT_EQ(whole.kind, GenericAttributeKind::collection);
    EXPECT_EQ(genericChangeText(whole), "sb820 gpo: 1 members") << "a collection changed as a whole";
}

TEST(GenericChange, ReadsOnlyAndKeepsAFailedReadAsItsMessage) {
    Ptr<Widget> w(new Widget("w"));
    struct Case {
        Kiv::AttributeId id;
        std::string text;
    };
    for (Case const& c : {Case{300, "w size: 3"}, Case{302, "w peer: null"}, Case{303, "w broken: !broken"},
                          Case{305, "w doIt changed"}, Case{999, "w attribute999 changed"}})
        EXPECT_EQ(text(*w, c.id), c.text);
    GenericChange const failed = genericChange(*w, 303, nullptr);
    EXPECT_EQ(failed.failure, "broken");
    EXPECT_FALSE(failed.now);

    w->child = new Widget("inner");
    std::string const id = std::to_string(w->child->kivObjectId());
    EXPECT_EQ(text(*w, 301, nullptr, {}), "w child: Test::Widget Kiv::Entity('inner' #" + id + ")") << "object ids kept";
    EXPECT_EQ(text(*w, 301), "w child: Test::Widget Kiv::Entity('inner')");
}

} // namespace
