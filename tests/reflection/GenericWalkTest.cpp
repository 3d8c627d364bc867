// The generic walk as a visitor sees it: the order of its callbacks, the
// classification of attributes and members by key (failed and unanswered
// reads are in GenericDumpTest, through the dump).
#include <HwSb820>

#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::GenericIf;
using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;

// Every callback as one line: "begin <type>", "value <attr>=<text>", ...
struct Recorder : GenericWalkVisitor {
    // Lines are appended as the callbacks arrive, so an index in this vector is a position in the
    // walk, and the tests below compare such indexes.
    std::vector<std::string> events;
    void objectBegin(GenericIf& o) override { events.push_back("begin " + o.valueType()->name().str()); }
    void objectEnd(GenericIf& o) override { events.push_back("end " + o.valueType()->name().str()); }
    void value(KivAttr const& a, GenericIf const* v) override {
        // A null value is recorded as the text null instead of being dereferenced.
        events.push_back("value " + a.name().str() + "=" + (v ? v->strRep().str() : "null"));
    }
    // Only an absent child gets a suffix: a present one is recorded as "child fanController", an
    // absent one as "child ham=null". The tests look up these exact strings.
    void child(KivAttr const& a, GenericIf* c) override { events.push_back("child " + a.name().str() + (c ? "" : "=null")); }
    void collectionBegin(KivAttr const& a, GenericIf const* n) override {
        // The text after the equals sign is the member count, so four members give "collection
        // gpo=4"; a null count is recorded as a question mark.
        events.push_back("collection " + a.name().str() + "=" + (n ? n->strRep().str() : "?"));
    }
    void member(KivAttr const&, GenericIf const* key, GenericIf*) override { events.push_back("member " + key->strRep().str()); }
    void collectionEnd(KivAttr const& a) override { events.push_back("collectionEnd " + a.name().str()); }
    void attributeFailed(KivAttr const& a, Kiv::Exception const& e) override {
        events.push_back("failed " + a.name().str() + ": " + e.what());
    }
    // Returns the recorded lines that start with prefix, in walk order. The match is on plain
    // text, so a prefix also selects longer names that begin with it.
    std::vector<std::string> matching(std::string const& prefix) const {
        std::vector<std::string> out;
        for (auto const& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

TEST(GenericAttributeKind, FollowsTheRegisteredFlags) {
    struct Case { char const* type; char const* attribute; GenericAttributeKind kind; };
    // The same attribute name can have different kinds: ham is a child of Sb820Config but a
    // reference on Sb820Gpo. The kind has to come from the attribute of that type, not from its
    // name.
    for (Case c : {Case{"Hardware::Sb820::Sb820Config", "gpo", GenericAttributeKind::collection},
                   Case{"Hardware::Sb820::Sb820Config", "ham", GenericAttributeKind::child},
                   Case{"Hardware::Sb820::Sb820Config", "opMode", GenericAttributeKind::value},
                   Case{"Hardware::Sb820::Sb820Config", "name", GenericAttributeKind::framework},
                   Case{"Hardware::Sb820::Sb820Gpo", "ham", GenericAttributeKind::reference},
                   Case{"Hardware::Sb820::Sb820Gpo", "offset", GenericAttributeKind::value},
                   Case{"Hardware::Sb820::Sb820Gpo", "doMakeImpl", GenericAttributeKind::operation},
                   Case{"Hardware::Sb820::Sb820GpoImpl", "gpoHamImplPresentReactor", GenericAttributeKind::child},
                   Case{"Hardware::Sb820::GpoHamImplPresentReactor", "kivFwkActivity", GenericAttributeKind::none}}) {
        KivAttr* a = KivType::named(c.type)->attribute(c.attribute);
        // A fatal check, because the next line dereferences the attribute.
        ASSERT_TRUE(a) << c.type << ' ' << c.attribute;
        EXPECT_EQ(genericAttributeKind(*a), c.kind) << c.type << ' ' << c.attribute;
    }
}

TEST(GenericWalk, VisitsChildrenAndMembersInsideTheirParentInEitherOrder) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    // The names are created out of alphabetical order, so that creation order cannot pass for key
    // order in the second walk.
    for (char const* name : {"d", "a", "c", "b"}) config->gpoIs(name, output, nullptr, 3, activeLo);
    // One child is set and ham is left unset, so the walk meets both a present and a null child.
    config->fanControllerIs("fans");
    Ptr<GenericIf> gi = KivType::genericIf(config.ptr(), true);

    Recorder inOrder;
    genericWalk(*gi, inOrder);
    std::vector<std::string> iterated;
    // The default walk must follow the collection's own iterator, whatever order that is. The
    // quotes are added by hand because the walk's key text carries them.
    for (auto i = config->gpoIterConst(); i.ptr(); ++i) iterated.push_back("member '" + i->name().str() + "'");
    EXPECT_EQ(inOrder.matching("member"), iterated);

    Recorder byKey;
    // The braced true asks for members sorted by key; the first walk left this option at its
    // default.
    genericWalk(*gi, byKey, {true});
    EXPECT_EQ(byKey.matching("member"),
              (std::vector<std::string>{"member 'a'", "member 'b'", "member 'c'", "member 'd'"}));
    // Each member's object is walked right after it, before the next member.
    auto const& e = byKey.events;
    // Gives the index of the first line equal to s, or e.size() when there is none, which is the
    // value the presence checks below compare against.
    auto at = [&](std::string const& s) { return std::find(e.begin(), e.end(), s) - e.begin(); };
    EXPECT_EQ(e.front(), "begin Sb820Config");
    EXPECT_EQ(e.back(), "end Sb820Config");
    EXPECT_EQ(e[at("member 'a'") + 1], "begin Sb820Gpo");
    EXPECT_LT(at("collection gpo=4"), at("member 'a'"));
    EXPECT_LT(at("member 'd'"), at("collectionEnd gpo"));
    // A present child is walked like a member: its own begin line comes directly after the line
    // that announces it.
    EXPECT_EQ(e[at("child fanController") + 1], "begin FanController");
    // The cast makes both sides signed, since at() returns an iterator difference.
    EXPECT_NE(at("child ham=null"), static_cast<std::ptrdiff_t>(e.size()));
    EXPECT_NE(at("value opMode='normalMode'"), static_cast<std::ptrdiff_t>(e.size()));
    EXPECT_TRUE(byKey.matching("value name").empty());    // framework attributes head the object
    EXPECT_TRUE(byKey.matching("failed").empty());
}

} // namespace
