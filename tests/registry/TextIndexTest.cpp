// Kiv::TextIndex and Kiv::IdIndex (one Kiv::FlatIndex): finds, replacement,
// and removal from the middle of a probe run (entries after the removed one
// must stay reachable), with and without room reserved first.
#include <Kiv/IdIndex.h>
#include <Kiv/TextIndex.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Item {
    int n;
};

// Fills index with items under keys, replaces one, removes every other one
// and checks what is left.
template <class Index, class Key>
void findsReplacesAndRemoves(Index& index, std::vector<Key> const& keys, Key const& absent) {
    EXPECT_EQ(index.find(absent), nullptr);
    std::vector<Item> items(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        items[i].n = static_cast<int>(i);
        index.assign(keys[i], &items[i]);
    }
    EXPECT_EQ(index.size(), keys.size());

    Item other{-1};
    index.assign(keys[7], &other);
    EXPECT_EQ(index.find(keys[7]), &other);
    EXPECT_EQ(index.size(), keys.size());

    for (std::size_t i = 0; i < keys.size(); i += 2) index.erase(keys[i]);
    index.erase(absent);
    EXPECT_EQ(index.size(), keys.size() / 2);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Item const* expected = i % 2 == 0 ? nullptr : i == 7 ? &other : &items[i];
        EXPECT_EQ(index.find(keys[i]), expected) << i;
    }
}

TEST(TextIndex, FindsReplacesAndRemoves) {
    // Enough names, of every length class the comparison handles (short,
    // up to 8, up to 16, longer), to grow the table and collide in it.
    std::vector<Kiv::String8> names;
    for (int i = 0; i < 300; ++i) names.emplace_back(std::string(static_cast<std::size_t>(i % 23), 'x') + std::to_string(i));
    Kiv::TextIndex<Item> grown;
    findsReplacesAndRemoves(grown, names, Kiv::String8("never there"));
    Kiv::TextIndex<Item> reserved;
    reserved.reserve(names.size());
    findsReplacesAndRemoves(reserved, names, Kiv::String8("never there"));

    // Same length and same first and last bytes, different middle.
    Item item{0};
    grown.assign("abcdefghijklmnop", &item);
    EXPECT_EQ(grown.find("abcdefgXijklmnop"), nullptr);
    EXPECT_EQ(grown.find("abcdefghijklmnop"), &item);
}

TEST(IdIndex, FindsReplacesAndRemoves) {
    // Runs of close ids, as a type's attributes have, and far ones.
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < 150; ++i) ids.push_back(i);
    for (std::uint32_t i = 0; i < 150; ++i) ids.push_back(258 + i * 4096);
    Kiv::IdIndex<Item> grown;
    findsReplacesAndRemoves(grown, ids, std::uint32_t{0xFFFFFFFF});
    Kiv::IdIndex<Item> reserved;
    reserved.reserve(ids.size());
    findsReplacesAndRemoves(reserved, ids, std::uint32_t{0xFFFFFFFF});
}

} // namespace
