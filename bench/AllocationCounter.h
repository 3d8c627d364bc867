// Counts heap allocations and live heap bytes of the whole benchmark
// program (global operator new/delete are replaced in AllocationCounter.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

struct AllocationCounter {
    static std::uint64_t allocations();
    static std::int64_t liveBytes();
};

} // namespace bench
