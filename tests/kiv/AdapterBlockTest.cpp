// Kiv::AdapterBlock: one allocation for an adapter and the residents made
// in its room, each with its own end of life, the block freed with the last.
#include <Kiv/AdapterBlock.h>

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Kiv::AdapterBlock;
using TestSupport::AllocationCounter;

constexpr std::size_t adapterSize = 200;
constexpr std::size_t residentSize = 72;

// Whether this build counts allocations (ThreadSanitizer's keeps the
// counting operator new out).
bool allocationsCounted() {
    AllocationCounter made;
    ::operator delete(::operator new(8));   // a call, which no compiler may leave out
    return made.count() == 1;
}

TEST(AdapterBlock, ResidentsShareTheAdapterAllocationWhateverOrderTheyGo) {
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are not counted in this build";
    // Each order in which the adapter (0) and two residents (1, 2) go.
    std::vector<std::array<int, 3>> const orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (auto const& order : orders) {
        std::int64_t const before = AllocationCounter::liveBytes();
        AllocationCounter made;
        void* objects[3];
        objects[0] = AdapterBlock::adapterStorage(adapterSize, 2 * AdapterBlock::residentRoom(residentSize));
        objects[1] = AdapterBlock::residentStorage(residentSize, {objects[0]});
        objects[2] = AdapterBlock::residentStorage(residentSize, {objects[0]});
        EXPECT_EQ(made.count(), 1u);
        // Every byte of each is its own: writing them all disturbs nothing.
        std::memset(objects[0], 0xA0, adapterSize);
        std::memset(objects[1], 0xA1, residentSize);
        std::memset(objects[2], 0xA2, residentSize);
        EXPECT_EQ(static_cast<unsigned char*>(objects[1])[residentSize - 1], 0xA1);
        for (std::uintptr_t i = 0; i < 3; ++i)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(objects[i]) % AdapterBlock::alignment, 0u);

        for (int i : order) {
            EXPECT_GT(AllocationCounter::liveBytes(), before);   // freed with the last only
            AdapterBlock::released(objects[i]);
        }
        EXPECT_EQ(AllocationCounter::liveBytes(), before);
    }
}

TEST(AdapterBlock, AResidentBeyondTheRoomOrWithoutABlockHasItsOwnAllocation) {
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are not counted in this build";
    std::int64_t const before = AllocationCounter::liveBytes();
    void* adapter = AdapterBlock::adapterStorage(adapterSize, AdapterBlock::residentRoom(residentSize));
    void* inside = AdapterBlock::residentStorage(residentSize, {adapter});
    AllocationCounter made;
    void* beyond = AdapterBlock::residentStorage(residentSize, {adapter});
    void* bigger = AdapterBlock::residentStorage(4 * residentSize, {adapter});
    void* alone = AdapterBlock::residentStorage(residentSize, {nullptr});
    void* own = AdapterBlock::ownStorage(residentSize);
    void* noBlock = AdapterBlock::residentStorage(residentSize, {own});   // an own allocation lends no room
    EXPECT_EQ(made.count(), 5u);
    for (void* p : {adapter, beyond, inside, bigger, alone, noBlock, own}) AdapterBlock::released(p);
    AdapterBlock::released(nullptr);
    EXPECT_EQ(AllocationCounter::liveBytes(), before);
}

} // namespace
