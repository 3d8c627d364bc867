// Changes read back through the generic interface as data, and the lines
// of the kinds a watch of the library's types does not reach, on a type
// only the tests register.
#include "support/Widget.h"

#include <HwSb820>

#include <Kiv/GenericIfRequests.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Hardware::Sb820;
using Kiv::Ptr;
using TestSupport::Widget;

std::string text(Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key = nullptr) {
    return changeText(genericChange(e, id, key));
}

// What a watch reports as lines is in TreeWatchTest; here the change as data.
TEST(GenericChange, HoldsWhatTheAttributeHoldsNowAndACollectionAsAWholeIsItsCount) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    config->gpoIs("fan1", input, nullptr, 6, activeHi);
    Kiv::AttributeId const gpo = config->fwkType()->attribute("gpo")->id();
    Ptr<Kiv::GenericIf> key = Kiv::KivType::named("Kiv::Name")->genericIfFromText("fan1", true);
    GenericChange const member = genericChange(*config, gpo, key.ptr());
    EXPECT_EQ(member.kind, GenericAttributeKind::collection);
    ASSERT_TRUE(member.now);
    EXPECT_EQ(Kiv::refOf<Sb820Gpo>(member.now.ptr(), Sb820Gpo::_fwkType()), config->gpo("fan1")) << "the member itself";

    GenericChange const whole = genericChange(*config, gpo, nullptr);
    EXPECT_EQ(changeText(whole), "sb820 gpo: 1 members");
    EXPECT_EQ(whole.now->strRep(), "1") << "its count, read with code 1";
    EXPECT_FALSE(whole.failure);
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
    EXPECT_EQ(text(*w, 301), "w child: Kiv::Entity('inner')") << "without its object id";
}

} // namespace
