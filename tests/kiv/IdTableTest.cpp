#include <Kiv/IdTable.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Random inserts, reassignments and removals against std::unordered_map:
// every key the oracle has is found with its value, every other is not.
// Keys crowd a few hundred values so that probe runs wrap and overlap, and
// erase has entries to move back.
TEST(IdTable, AgreesWithAMapThroughInsertsAndErases) {
    for (std::uint64_t keySpace : {16u, 700u, 5000u}) {
        Kiv::IdTable<std::uint64_t, int> table;
        std::unordered_map<std::uint64_t, int> oracle;
        std::mt19937_64 random(keySpace);
        for (int step = 0; step < 20000; ++step) {
            std::uint64_t const key = random() % keySpace;   // 0 included
            if (random() % 3 == 0) {
                EXPECT_EQ(table.erase(key), oracle.erase(key) == 1) << "key " << key;
            } else {
                table.assign(key, step);
                oracle[key] = step;
            }
        }
        EXPECT_EQ(table.size(), oracle.size());
        for (std::uint64_t key = 0; key < keySpace; ++key) {
            auto it = oracle.find(key);
            int const* found = table.find(key);
            ASSERT_EQ(found != nullptr, it != oracle.end()) << "key " << key;
            if (found) {
                EXPECT_EQ(*found, it->second) << "key " << key;
            }
        }
        std::size_t walked = 0;
        table.forEach([&](std::uint64_t key, int value) {
            ++walked;
            EXPECT_EQ(oracle.at(key), value);
        });
        EXPECT_EQ(walked, oracle.size());
    }
}

// Values are owned: a value taken out is the caller's, one overwritten or
// left in the table at its end is released.
TEST(IdTable, HoldsItsValuesAndHandsThemBack) {
    auto counted = std::make_shared<int>(7);
    {
        Kiv::IdTable<int const*, std::shared_ptr<int>> table;
        int const anchors[3] = {};
        table.assign(&anchors[0], counted);
        table.assign(&anchors[1], counted);
        table.assign(nullptr, counted);
        EXPECT_EQ(counted.use_count(), 4);
        std::shared_ptr<int> taken = table.take(&anchors[0]);
        EXPECT_EQ(taken, counted);
        EXPECT_EQ(table.take(&anchors[2]), nullptr) << "absent";
        table.assign(&anchors[1], nullptr);
        EXPECT_EQ(counted.use_count(), 3);
        EXPECT_EQ(table.size(), 2u);
    }
    EXPECT_EQ(counted.use_count(), 1);
}

} // namespace
