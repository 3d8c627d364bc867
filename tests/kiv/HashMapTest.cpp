/*
 * Checks an intrusive hash map whose members carry their own chain link, fwkHmNext, and give their
 * key through fwkKey. A walk goes by bit-reversed hash and then by key, an order that does not
 * depend on the number of buckets, so it holds through growth and through removals in mid-walk.
 * The tests compare walks with that order worked out apart from the map. String names, colliding
 * integers and enumeration values serve as keys, and the fixture counts live named members to
 * detect a leak.
 */
#include <Kiv/Entity.h>
#include <Kiv/Format.h>
#include <Kiv/HashMap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Member : Kiv::Entity {
    static inline int live = 0;
    explicit Member(Kiv::Name name) : Kiv::Entity(std::move(name)) { ++live; }
    ~Member() override { --live; }
    Kiv::Name const& fwkKey() const { return name(); }
    Kiv::Ptr<Member> fwkHmNext;
};
using NameMap = Kiv::HashMap<Member, Kiv::Name>;

Kiv::Name keyOf(int i) { return Kiv::format("m%d", i); }

void fill(NameMap& map, int from, int to) {
    for (int i = from; i < to; ++i) ASSERT_TRUE(map.insert(Kiv::Ptr<Member>(new Member(keyOf(i)))));
}

std::vector<std::string> walk(NameMap const& map) {
    std::vector<std::string> keys;
    for (auto it = map.iteratorConst(); it.ptr(); ++it) keys.push_back(it->fwkKey().str());
    return keys;
}

// The order every walk must follow: bit-reversed hash, then key.
bool inMapOrder(std::vector<std::string> const& keys) {
    // Tuples compare the reversed hash first and the key only on a tie. The strict comparison
    // below also rejects a key that appears twice in a row.
    auto rank = [](std::string const& k) { return std::make_tuple(Kiv::bitReverse(Kiv::stringHash(k)), k); };
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (!(rank(keys[i - 1]) < rank(keys[i]))) return false;
    return true;
}

class HashMapTest : public ::testing::Test {
protected:
    void SetUp() override { Member::live = 0; }
    // Runs after the test body has ended, when its maps and pointers are gone, so a count above
    // zero is a leak and one below zero a member destroyed twice.
    void TearDown() override { EXPECT_EQ(Member::live, 0) << "the map leaked or lost a member"; }
};

TEST_F(HashMapTest, ManyInsertsAndDeletesKeepEveryMemberReachable) {
    NameMap map;
    std::set<std::string> expected;
    fill(map, 0, 5000);
    for (int i = 0; i < 5000; ++i) expected.insert(keyOf(i).str());
    std::uint32_t modifications = map.modificationCount();
    for (int i = 0; i < 5000; i += 3) {
        Kiv::Ptr<Member> gone = map.remove(keyOf(i));
        ASSERT_TRUE(gone);
        EXPECT_FALSE(gone->fwkHmNext) << "a removed member keeps no link into the map";
        expected.erase(keyOf(i).str());
    }
    // i takes 0, 3, and so on to 4998, which is 4998 / 3 + 1 = 1667 removals, each counted once.
    EXPECT_EQ(map.modificationCount(), modifications + 1667);
    // Key 0 went in the loop and key 1 stayed, since 1 is no multiple of 3: the first call finds
    // nothing and the second is refused as a duplicate.
    EXPECT_FALSE(map.remove(keyOf(0)));
    EXPECT_FALSE(map.insert(Kiv::Ptr<Member>(new Member(keyOf(1)))));

    std::vector<std::string> seen = walk(map);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
    EXPECT_EQ(seen.size(), expected.size()) << "a walk visits each member once";
    EXPECT_TRUE(inMapOrder(seen));
    EXPECT_EQ(map.members(), expected.size());
    for (auto const& key : expected) EXPECT_EQ(map.find(Kiv::Name(key))->fwkKey(), Kiv::Name(key));
    EXPECT_EQ(map.find(keyOf(0)), nullptr);
}

TEST_F(HashMapTest, GrowthKeepsTheOrderAndAWalkInProgress) {
    NameMap map;
    fill(map, 0, 7);   // still the first bucket array
    std::vector<std::string> before = walk(map);
    std::size_t buckets = map.bucketCount();

    // Stop a walk half way, grow the map several times, then finish the walk.
    std::vector<std::string> visited;
    auto it = map.iteratorConst();
    // Takes three members and leaves the iterator on the fourth, which is visited only after the
    // growth.
    for (int i = 0; i < 3; ++i, ++it) visited.push_back(it->fwkKey().str());
    fill(map, 7, 600);
    EXPECT_GT(map.bucketCount(), buckets);
    for (; it.ptr(); ++it) visited.push_back(it->fwkKey().str());

    std::vector<std::string> after = walk(map);
    EXPECT_TRUE(inMapOrder(after));
    std::vector<std::string> oldInNewOrder;
    for (auto const& k : after)
        if (std::find(before.begin(), before.end(), k) != before.end()) oldInNewOrder.push_back(k);
    // The old members, picked out of the new walk, must keep their relative order, since the
    // reversed hash of a key does not change with the bucket count.
    EXPECT_EQ(oldInNewOrder, before);
    // The interrupted walk went on from the member it stood on: everything
    // from there on, once, in order (members inserted before it are behind it).
    ASSERT_GT(visited.size(), 3u);
    auto resume = std::find(after.begin(), after.end(), visited[3]);
    EXPECT_EQ(std::vector<std::string>(visited.begin() + 3, visited.end()), std::vector<std::string>(resume, after.end()));
}

// Removing members while walking, as gpoDelAll does: each case says which
// members to remove when the walk stands on member number i.
struct RemovalCase {
    char const* name;
    bool removeCurrent;
    bool removeNext;
};

class HashMapRemovalWalk : public HashMapTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(HashMapRemovalWalk, VisitsEveryRemainingMemberOnce) {
    RemovalCase const& c = GetParam();
    NameMap map;
    fill(map, 0, 300);
    std::vector<std::string> order = walk(map);

    std::vector<std::string> visited;
    std::set<std::string> removed;
    // No step in the loop header: the iterator moves at the end of the body, after the removals,
    // and may then stand on a member that is no longer in the map.
    for (auto it = map.iterator(); it.ptr();) {
        std::string key = it->fwkKey().str();
        EXPECT_FALSE(removed.count(key)) << key << " was visited after its removal";
        visited.push_back(key);
        if (c.removeNext) {
            // A copy looks ahead and leaves the walk's own iterator in place. On the last member
            // it runs off the end, and no next member is removed.
            auto next = it;
            ++next;
            if (next.ptr()) {
                removed.insert(next->fwkKey().str());
                map.remove(next->fwkKey());
            }
        }
        if (c.removeCurrent) {
            removed.insert(key);
            map.remove(Kiv::Name(key));
        }
        ++it;
    }
    std::vector<std::string> expected;
    // Removing the next member each time leaves every second one to visit: 150 of the 300. With
    // removeCurrent alone all 300 are visited.
    for (std::size_t i = 0; i < order.size(); i += c.removeNext ? 2 : 1) expected.push_back(order[i]);
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(map.members(), order.size() - removed.size());
    if (c.removeCurrent) {
        EXPECT_TRUE(map.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, HashMapRemovalWalk,
                         ::testing::Values(RemovalCase{"DeleteCurrentThenAdvance", true, false},
                                           RemovalCase{"DeleteCurrentAndNext", true, true},
                                           RemovalCase{"DeleteNextOnly", false, true}),
                         [](auto const& info) { return std::string(info.param.name); });

// Keys whose hashes collide, so chains hold equal hashes ordered by key.
struct Colliding {
    int value;
    friend bool operator==(Colliding a, Colliding b) { return a.value == b.value; }
    friend bool operator<(Colliding a, Colliding b) { return a.value < b.value; }
};
// Ten neighbouring values share a hash: 30, 31, 35 and 39 all give 3.
std::uint32_t hashOf(Colliding k) { return static_cast<std::uint32_t>(k.value / 10); }

struct CollidingMember : Kiv::PtrInterface {
    explicit CollidingMember(int v) : key{v} {}
    Colliding key;
    Colliding fwkKey() const { return key; }
    Kiv::Ptr<CollidingMember> fwkHmNext;
};
// The same, keeping its hash for the map (which then never hashes it).
struct CollidingHashKeepingMember : Kiv::PtrInterface {
    explicit CollidingHashKeepingMember(int v) : key{v} {}
    Colliding key;
    Colliding fwkKey() const { return key; }
    Kiv::Ptr<CollidingHashKeepingMember> fwkHmNext;
    // Having this field is what makes KeepsHashMapHash true for the type.
    std::uint32_t fwkHmHash = 0;
};
static_assert(!Kiv::KeepsHashMapHash<CollidingMember>);
static_assert(Kiv::KeepsHashMapHash<CollidingHashKeepingMember>);

// Nine members grow the map from its first eight buckets on the way.
template <class Member>
void checkEqualHashesThroughRemovalWalk() {
    Kiv::HashMap<Member, Colliding> map;
    // The hashes are 3, 3, 1, 1, 3, 1, 3, 0 and 0: three groups of equal hashes, inserted out of
    // key order.
    for (int v : {35, 31, 12, 10, 39, 11, 30, 2, 0}) ASSERT_TRUE(map.insert(Kiv::Ptr<Member>(new Member(v))));
    EXPECT_FALSE(map.insert(Kiv::Ptr<Member>(new Member(31))));
    EXPECT_EQ(map.find(Colliding{12})->key.value, 12);
    EXPECT_EQ(map.find(Colliding{13}), nullptr);   // its hash is taken, its key is not
    EXPECT_EQ(map.find(Colliding{25}), nullptr);   // its hash is absent
    EXPECT_FALSE(map.remove(Colliding{13}));
    EXPECT_FALSE(map.remove(Colliding{25}));

    std::vector<int> visited;
    for (auto it = map.iterator(); it.ptr();) {
        visited.push_back(it->key.value);
        // The member under the iterator goes before the step, so the step has to find its place
        // within a run of equal hashes, where the hash alone cannot tell it.
        map.remove(it->fwkKey());
        ++it;
    }
    // Bit-reversed hashes: 0 -> 0, 3 -> 0xC0000000, 1 -> 0x80000000.
    EXPECT_EQ(visited, (std::vector<int>{0, 2, 10, 11, 12, 30, 31, 35, 39}));
    EXPECT_TRUE(map.empty());
}

TEST_F(HashMapTest, EqualHashesKeepKeyOrderThroughRemovalWalks) {
    checkEqualHashesThroughRemovalWalk<CollidingMember>();
}
TEST_F(HashMapTest, MembersKeepingTheirHashKeepTheSameOrder) {
    checkEqualHashesThroughRemovalWalk<CollidingHashKeepingMember>();
}

// The values run from 0, so temp0 is 1 and temp3 is 4; the expected walk order below follows these
// values, not the names.
enum class Input : unsigned { tempInt, temp0, temp1, temp2, temp3 };

struct InputMember : Kiv::PtrInterface {
    explicit InputMember(Input i) : input(i) {}
    Input input;
    Input fwkKey() const { return input; }
    Kiv::Ptr<InputMember> fwkHmNext;
};

TEST_F(HashMapTest, EnumerationKeysHashByValue) {
    Kiv::HashMap<InputMember, Input> map;
    for (Input i : {Input::temp3, Input::tempInt, Input::temp1, Input::temp0, Input::temp2})
        ASSERT_TRUE(map.insert(Kiv::Ptr<InputMember>(new InputMember(i))));
    for (Input i : {Input::tempInt, Input::temp0, Input::temp1, Input::temp2, Input::temp3})
        EXPECT_EQ(map.find(i)->input, i);

    std::vector<Input> order;
    for (auto it = map.iteratorConst(); it.ptr(); ++it) order.push_back(it->input);
    // Values 0, 4, 2, 1, 3 reversed: 0, 0x20000000, 0x40000000, 0x80000000, 0xC0000000.
    EXPECT_EQ(order, (std::vector<Input>{Input::tempInt, Input::temp3, Input::temp1, Input::temp0, Input::temp2}));
    EXPECT_EQ(map.iteratorConst(Input::temp1)->input, Input::temp1);
    // 9 is no enumerator but a valid value of the unsigned underlying type; removing an absent key
    // gives an empty pointer.
    EXPECT_FALSE(map.remove(static_cast<Input>(9)));
}

} // namespace
