// The replaced global allocation functions behind AllocationCounter and
// AllocationFailure. Built alone into HwSb820::TestAllocations, so that only
// the programs that ask for them get them.
#include "support/AllocationCounter.h"
#include "support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::int64_t> bytesLive{0};
// The allocations left before the armed one fails; 0: none is armed.
std::atomic<int> allocationsLeft{0};
std::atomic<bool> hasFailed{false};

std::int64_t usable(void* p) { return static_cast<std::int64_t>(::malloc_usable_size(p)); }

// Null when the armed allocation is this one or malloc has nothing.
void* allocate(std::size_t size) noexcept {
    int left = allocationsLeft.load(std::memory_order_relaxed);
    while (left > 0 && !allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    if (left == 1) {
        hasFailed.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    bytesLive.fetch_add(usable(p), std::memory_order_relaxed);
    return p;
}

void* allocateOrThrow(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept {
    if (!p) return;
    bytesLive.fetch_sub(usable(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

namespace TestSupport {

std::uint64_t AllocationCounter::allocations() { return allocationCount.load(std::memory_order_relaxed); }
std::int64_t AllocationCounter::liveBytes() { return bytesLive.load(std::memory_order_relaxed); }

AllocationFailure::AllocationFailure(int nth) {
    hasFailed.store(false, std::memory_order_relaxed);
    allocationsLeft.store(nth > 0 ? nth : 0, std::memory_order_relaxed);
}
AllocationFailure::~AllocationFailure() { allocationsLeft.store(0, std::memory_order_relaxed); }
bool AllocationFailure::failed() const { return hasFailed.load(std::memory_order_relaxed); }

} // namespace TestSupport

// Every form is replaced, since a sanitizer runtime would otherwise serve
// the ones left out itself, from a heap these could not free.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { release(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { release(p); }
