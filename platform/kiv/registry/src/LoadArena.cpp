#include <Kiv/Export.h>
#include <Kiv/internal/LoadArena.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace Kiv::internal {
namespace {

// What the library's and the platform's types take at load, with room to
// spare (about 50 KB are used); a load that needs more goes on in the heap.
constexpr std::size_t blockSize = 96 * 1024;
// What the descriptors' objects need (pointers and 32-bit words); the heap
// rounds to 16.
constexpr std::size_t alignment = alignof(void*);

alignas(alignment) constinit unsigned char block[blockSize];
constinit std::atomic<std::size_t> used{0};
constinit std::atomic<unsigned> loadingScopes{0};

bool inBlock(void const* p) {
    auto const at = reinterpret_cast<std::uintptr_t>(p);
    auto const start = reinterpret_cast<std::uintptr_t>(block);
    return at >= start && at < start + blockSize;
}

} // namespace

KIV_LOAD_TIME void* loadArenaNew(std::size_t size) {
    if (loadingScopes.load(std::memory_order_relaxed) != 0) {
        std::size_t const rounded = (size + alignment - 1) / alignment * alignment;
        std::size_t const at = used.fetch_add(rounded, std::memory_order_relaxed);
        if (at + rounded <= blockSize) return block + at;
    }
    return ::operator new(size);
}

void loadArenaDelete(void* p) noexcept {
    if (!inBlock(p)) ::operator delete(p);
}

KIV_LOAD_TIME LoadingTypes::LoadingTypes() { loadingScopes.fetch_add(1, std::memory_order_relaxed); }
KIV_LOAD_TIME LoadingTypes::~LoadingTypes() { loadingScopes.fetch_sub(1, std::memory_order_relaxed); }

} // namespace Kiv::internal
