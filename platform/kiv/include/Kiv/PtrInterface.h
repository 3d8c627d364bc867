// Counted objects.
//
// Every framework object derives from PtrInterface and is held by Kiv::Ptr.
// The count word keeps the reference count under countMask and two flags
// beside it: marked for deletion (bit 31) and notification active (bit 29).
// A new object has count 0; the first Ptr makes it 1. When the count drops
// to 0, handleZeroRef() announces it (zeroReferencesIs) with a temporary
// reference held and deletes the object unless someone took a new reference.
//
// WARNING: counting is plain (not atomic) unless
// VFPtrInterface::enableThreadSafePointers is set before objects are shared
// between threads. The library runs on one activity thread by default.
#pragma once

#include <Kiv/Export.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kiv {

using AttributeId = std::uint32_t;

// Allocation of counted objects, and the process-wide thread-safety switch.
class KIV_EXPORT VFPtrInterface {
public:
    static bool enableThreadSafePointers;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

protected:
    VFPtrInterface() = default;
    ~VFPtrInterface() = default;
};

class KIV_EXPORT PtrInterface : public VFPtrInterface {
public:
    class NotifieeConst;

    static constexpr std::uint32_t countMask = 0x5FFFFFFF;
    static constexpr std::uint32_t markedForDeletionBit = 0x80000000;
    static constexpr std::uint32_t notificationActiveBit = 0x20000000;
    // A nondestructing object carries this in its count: it never reaches 0.
    static constexpr std::uint32_t nondestructingCount = 0x1F000000;

    PtrInterface() = default;
    // Copying an object never copies its count or flags.
    PtrInterface(PtrInterface const&) {}
    PtrInterface& operator=(PtrInterface const&) { return *this; }

    virtual void hasNotificationActiveIs(bool active);
    virtual unsigned int kivAuditErrors(unsigned int depth) const;
    virtual unsigned int auditErrors(unsigned int depth) const;
    virtual void isNondestructingIs(bool nondestructing);
    virtual void zeroReferencesIs(bool zero);
    virtual ~PtrInterface();

    std::uint32_t refWord() const { return word_.load(std::memory_order_relaxed); }
    std::uint32_t references() const { return refWord() & countMask; }
    bool isNondestructing() const { return (refWord() >> 24) == 0x1F; }
    bool hasNotificationActive() const { return (refWord() & notificationActiveBit) != 0; }
    bool kivMarkedForDeletion() const { return (refWord() & markedForDeletionBit) != 0; }
    void kivMarkedForDeletionIs(bool marked) { flagIs(markedForDeletionBit, marked); }

    void newRef() const {
        if (enableThreadSafePointers)
            word_.fetch_add(1, std::memory_order_relaxed);
        else
            word_.store(word_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void deleteRef() const {
        std::uint32_t w;
        if (enableThreadSafePointers) {
            w = word_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        } else {
            w = word_.load(std::memory_order_relaxed) - 1;
            word_.store(w, std::memory_order_relaxed);
        }
        if ((w & countMask) == 0) handleZeroRef();
    }

protected:
    virtual void handleZeroRef() const;
    void notificationActiveFlagIs(bool active) { flagIs(notificationActiveBit, active); }

private:
    void flagIs(std::uint32_t bit, bool on) const;

    mutable std::atomic<std::uint32_t> word_{0};
};

} // namespace Kiv
