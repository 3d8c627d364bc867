// Counts heap allocations made through the global operator new, which this
// test program replaces (AllocationCounter.cpp). Every thread counts.
#pragma once

#include <cstddef>

namespace KivTest {

std::size_t allocations();

// The allocations made between construction and count().
class AllocationCounter {
public:
    AllocationCounter() : start_(allocations()) {}
    std::size_t count() const { return allocations() - start_; }

private:
    std::size_t start_;
};

} // namespace KivTest
