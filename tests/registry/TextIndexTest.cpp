// Kiv::TextIndex: finds, replacement, and removal from the middle of a probe
// run (entries after the removed one must stay reachable).
#include <Kiv/TextIndex.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Item {
    int n;
};

TEST(TextIndex, FindsReplacesAndRemoves) {
    Kiv::TextIndex<Item> index;
    EXPECT_EQ(index.find("absent"), nullptr);

    // Enough names, of every length class the comparison handles (short,
    // up to 8, up to 16, longer), to grow the table and collide in it.
    std::vector<Item> items(300);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        items[i].n = i;
        names.push_back(std::string(static_cast<std::size_t>(i % 23), 'x') + std::to_string(i));
        index.assign(names.back(), &items[i]);
    }
    EXPECT_EQ(index.size(), 300u);

    Item other{-1};
    index.assign(names[7], &other);
    EXPECT_EQ(index.find(names[7]), &other);
    EXPECT_EQ(index.size(), 300u);

    for (int i = 0; i < 300; i += 2) index.erase(names[i]);
    index.erase("never there");
    EXPECT_EQ(index.size(), 150u);
    for (int i = 0; i < 300; ++i) {
        Item const* expected = i % 2 == 0 ? nullptr : i == 7 ? &other : &items[i];
        EXPECT_EQ(index.find(names[i]), expected) << names[i];
    }
    // Same length and same first and last bytes, different middle.
    index.assign("abcdefghijklmnop", &items[0]);
    EXPECT_EQ(index.find("abcdefgXijklmnop"), nullptr);
    EXPECT_EQ(index.find("abcdefghijklmnop"), &items[0]);
}

} // namespace
