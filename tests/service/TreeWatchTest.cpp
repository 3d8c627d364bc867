// The tree watch: every change of an entity and of what it owns, members
// watched as they come and let go of as they go.
#include "receiving/RandomChanges.h"
#include "support/ObjectWatch.h"

#include <HwSb820>

#include <Kiv/GenericIf.h>

#include <gtest/gtest.h>

namespace {

using namespace Hardware::Sb820;

// Edits a configuration directly, with no link or loop, and compares the complete list of what a
// TreeWatch reports, in order. The first test follows which entities are watched as members come
// and go; the second turns each report into a line with changeText. What was in the tree before
// the watch was built is counted but not reported.
TEST(TreeWatch, HearsMembersAsTheyComeAndLetsThemGoAsTheyGo) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = Sb820Test::windowOf(*config);
    config->gpoIs("g1", output, w, 1, activeHi);
    std::vector<std::string> heard;
    TreeWatch watch(config, [&](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
        heard.push_back(e.fullName().str() + " " + e.attributeString(id).str() + (key ? " " + key->strRep().str() : ""));
    });
    EXPECT_EQ(watch.entities(), 3u) << "the configuration, its window and g1";
    config->gpoIs("g2", input, w, 2, activeLo);
    EXPECT_EQ(watch.entities(), 4u);
    config->gpo("g2")->activeTypeIs(Fru::activeInverted);
    config->fanControllerIs("fans");
    config->fanController()->hamIs(w);
    // Keeps the object alive past its removal, so that it can still be changed below.
    Kiv::Ptr<Sb820Gpo> g1 = config->gpo("g1");
    config->gpoDel("g1");
    // The fan controller made it 5 and the removal of g1 brings it back to 4; the ham given to the
    // fan controller is the window already counted.
    EXPECT_EQ(watch.entities(), 4u) << "g1 went, fans came";
    g1->activeTypeIs(Fru::activeInverted);   // no longer in the tree: not heard
    EXPECT_EQ(heard, (std::vector<std::string>{"chip gpo 'g2'", "chip/g2 activeType", "chip fanController",
                                                "chip/fans ham", "chip gpo 'g1'"}));
}

TEST(TreeWatch, ChangeTextSaysWhatTheEntityHoldsNow) {
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = Sb820Test::windowOf(*config);
    std::vector<std::string> lines;
    TreeWatch watch(config, [&](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
        // The text is made inside the reactor because it depends on the state at that moment:
        // 'spare' gives its entity when added and 'removed' when deleted, though attribute and key
        // are the same.
        lines.push_back(changeText(e, id, key));
    });
    config->opModeIs(diagsMode);
    config->gpoIs("spare", output, w, 0x0c, activeHi);
    config->fanControllerIs("fans")->hamIs(w);
    config->gpoDel("spare");
    EXPECT_EQ(lines, (std::vector<std::string>{"chip opMode: 'diagsMode'", "chip gpo['spare']: Kiv::Entity('chip/spare')",
                                                "chip fanController: Kiv::Entity('chip/fans')",
                                                "chip/fans ham: Kiv::Entity('chip/sb820')", "chip gpo['spare']: removed"}));
}

} // namespace
