// TestSupport::AllocationCounter and AllocationFailure: what a program that
// links HwSb820::TestAllocations allocates, and a way to make one of its
// allocations fail.
//
// That target replaces the global operator new and delete (plain, array and
// nothrow forms; the aligned ones are left to the standard library) with
// forms that count and then use malloc and free. Replacing them is a
// decision for the whole program, so a test suite or a benchmark opts in by
// linking the target; nothing else in the test support needs it.
//
// Counting is thread-safe: every thread's allocations count. liveBytes()
// counts what malloc gave each block (malloc_usable_size), which is at
// least what was asked for.
//
//   TestSupport::AllocationCounter allocations;
//   config->modeIs(1);
//   EXPECT_EQ(allocations.count(), 0u);
//
// WARNING: the counts are only meaningful in a program that links
// HwSb820::TestAllocations; without it they stay 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TestSupport {

// The allocations made between construction and count().
class AllocationCounter {
public:
    AllocationCounter() : start_(allocations()) {}
    std::uint64_t count() const { return allocations() - start_; }

    // Made so far by the whole program.
    static std::uint64_t allocations();
    // Held now by the whole program.
    static std::int64_t liveBytes();

private:
    std::uint64_t start_;
};

} // namespace TestSupport
