/*
 * Hands out memory for an adapter and for objects placed behind it in the same allocation. Each
 * piece follows a prefix that points to its shared block, or holds null when the piece has an
 * allocation of its own; released() reads the prefix to decide what to free. A shared block counts
 * its residents, starting at one for the adapter, and is freed with the last of them, whatever the
 * order.
 */
#include <Kiv/AdapterBlock.h>

#include <new>

namespace Kiv {

void* AdapterBlock::adapterStorage(std::size_t size, std::size_t room) {
    if (room == 0) return ownStorage(size);
    std::size_t const body = residentRoom(size) + room;
    auto* raw = static_cast<unsigned char*>(::operator new(headSize + body));
    auto* head = new (raw) Head{{1}, static_cast<std::uint32_t>(residentRoom(size)),
                                static_cast<std::uint32_t>(body)};
    auto* prefix = new (raw + headSize) Prefix{head};
    return reinterpret_cast<unsigned char*>(prefix) + prefixSize;
}

void* AdapterBlock::residentStorage(std::size_t size, In in) {
    Head* head = in.resident ? prefixOf(in.resident)->block : nullptr;
    std::size_t const need = residentRoom(size);
    // used never passes size, so the subtraction cannot wrap. A resident that does not fit gets
    // its own allocation.
    if (!head || head->size - head->used < need) return ownStorage(size);
    auto* at = reinterpret_cast<unsigned char*>(head) + headSize + head->used;
    head->used += static_cast<std::uint32_t>(need);
    if (VFPtrInterface::enableThreadSafePointers)
        head->residents.fetch_add(1, std::memory_order_relaxed);
    else
        head->residents.store(head->residents.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    auto* prefix = new (at) Prefix{head};
    return reinterpret_cast<unsigned char*>(prefix) + prefixSize;
}

void* AdapterBlock::ownStorage(std::size_t size) {
    auto* raw = static_cast<unsigned char*>(::operator new(prefixSize + size));
    new (raw) Prefix{nullptr};
    return raw + prefixSize;
}

void AdapterBlock::released(void* p) noexcept {
    if (!p) return;
    Prefix* prefix = prefixOf(p);
    Head* head = prefix->block;
    if (!head) {
        ::operator delete(prefix);
        return;
    }
    std::uint32_t left;
    if (VFPtrInterface::enableThreadSafePointers) {
        // Acquire-release order lets the thread that frees the block see what the other residents
        // wrote before leaving.
        left = head->residents.fetch_sub(1, std::memory_order_acq_rel) - 1;
    } else {
        left = head->residents.load(std::memory_order_relaxed) - 1;
        head->residents.store(left, std::memory_order_relaxed);
    }
    if (left != 0) return;
    head->~Head();
    ::operator delete(head);
}

} // namespace Kiv
