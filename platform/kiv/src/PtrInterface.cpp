#include <Kiv/PtrInterface.h>

#include <new>

namespace Kiv {

bool VFPtrInterface::enableThreadSafePointers = false;

void* VFPtrInterface::operator new(std::size_t size) { return ::operator new(size); }
// The size is known to the allocator; plain delete keeps Clang builds free of
// the -fsized-deallocation requirement.
void VFPtrInterface::operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

PtrInterface::~PtrInterface() = default;

void PtrInterface::hasNotificationActiveIs(bool active) { notificationActiveFlagIs(active); }
unsigned int PtrInterface::kivAuditErrors(unsigned int) const { return 0; }
unsigned int PtrInterface::auditErrors(unsigned int) const { return 0; }
void PtrInterface::zeroReferencesIs(bool) {}

void PtrInterface::isNondestructingIs(bool nondestructing) {
    if (nondestructing) {
        if (enableThreadSafePointers)
            word_.fetch_or(nondestructingCount, std::memory_order_relaxed);
        else
            word_.store(refWord() | nondestructingCount, std::memory_order_relaxed);
    } else {
        if (enableThreadSafePointers)
            word_.fetch_and(~nondestructingCount, std::memory_order_relaxed);
        else
            word_.store(refWord() & ~nondestructingCount, std::memory_order_relaxed);
    }
}

void PtrInterface::flagIs(std::uint32_t bit, bool on) const {
    if (enableThreadSafePointers) {
        if (on) word_.fetch_or(bit, std::memory_order_relaxed);
        else word_.fetch_and(~bit, std::memory_order_relaxed);
    } else {
        word_.store(on ? (refWord() | bit) : (refWord() & ~bit), std::memory_order_relaxed);
    }
}

// The last reference has gone: announce it with a temporary reference held,
// so observers may still use the object, then delete it unless one of them
// kept a new reference.
void PtrInterface::handleZeroRef() const {
    auto* self = const_cast<PtrInterface*>(this);
    newRef();
    try {
        self->zeroReferencesIs(true);
    } catch (...) {
        // Nobody is left to report this to; the object goes regardless.
    }
    std::uint32_t w;
    if (enableThreadSafePointers) {
        w = word_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    } else {
        w = refWord() - 1;
        word_.store(w, std::memory_order_relaxed);
    }
    if ((w & countMask) == 0) delete self;
}

} // namespace Kiv
