/*
 * Replaces the global operator new and delete with malloc and free behind a size header, and keeps
 * two running totals that AllocationCounter reads. Every form of new goes through allocate and
 * every form of delete through release, so the totals stay paired. The counters are relaxed
 * atomics: each is exact by itself, but they give no ordering between threads.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::int64_t> bytesLive{0};

// Each block carries its size in front, so that delete knows what it frees.
constexpr std::size_t header = alignof(std::max_align_t);

// The header is as long as the strictest basic alignment, so the address handed out keeps malloc's
// alignment.
void* allocate(std::size_t size) {
    auto* raw = static_cast<unsigned char*>(std::malloc(size + header));
    if (!raw) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(raw) = size;
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    bytesLive.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    return raw + header;
}

void release(void* p) {
    if (!p) return;
    auto* raw = static_cast<unsigned char*>(p) - header;
    // The size must be read before free gives the header back.
    bytesLive.fetch_sub(static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(raw)), std::memory_order_relaxed);
    std::free(raw);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace bench {

std::uint64_t AllocationCounter::allocations() { return allocationCount.load(std::memory_order_relaxed); }
std::int64_t AllocationCounter::liveBytes() { return bytesLive.load(std::memory_order_relaxed); }

} // namespace bench
