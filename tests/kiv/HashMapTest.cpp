#include <Kiv/Entity.h>
#include <Kiv/Format.h>
#include <Kiv/HashMap.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Member : Kiv::Entity {
    using Kiv::Entity::Entity;
    Kiv::Name const& fwkKey() const { return name(); }
    Kiv::Ptr<Member> fwkHmNext;
};

TEST(HashMap, ManyInsertsAndDeletesKeepEveryMemberReachable) {
    Kiv::HashMap<Member, Kiv::Name> map;
    std::set<std::string> expected;
    for (int i = 0; i < 5000; ++i) {
        Kiv::Name key = Kiv::format("m%d", i);
        ASSERT_TRUE(map.insert(Kiv::Ptr<Member>(new Member(key))));
        expected.insert(key.str());
    }
    for (int i = 0; i < 5000; i += 3) {
        ASSERT_TRUE(map.remove(Kiv::format("m%d", i)));
        expected.erase(Kiv::format("m%d", i).str());
    }
    std::set<std::string> seen;
    for (auto it = map.iteratorConst(); it.ptr(); ++it) EXPECT_TRUE(seen.insert(it->name().str()).second);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(map.members(), expected.size());
    for (auto const& key : expected) EXPECT_NE(map.find(Kiv::Name(key)), nullptr) << key;
}

} // namespace
