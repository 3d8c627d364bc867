// Counted objects.
//
// Every framework object derives from PtrInterface and is held by Kiv::Ptr.
// The count word keeps the reference count under countMask and two flags
// beside it: marked for deletion (bit 31) and notification active (bit 29).
//
// Lifetime:
//   - a new object has count 0; the first Ptr makes it 1;
//   - when the count drops to 0, handleZeroRef() announces it with
//     zeroReferencesIs(true) while a temporary reference is held, and deletes
//     the object unless the announcement took a new reference (resurrection);
//   - a nondestructing object carries 0x1F in the top byte of its count, so
//     its count never reaches 0 and it is never deleted by its holders;
//   - while an object is being deleted its count carries destroyingCount:
//     a reference taken and dropped by its destructor (or by code that
//     destructor calls) never deletes it a second time, and lookups by id
//     (kivObjectOfId) no longer find it.
// A constructor that hands out Ptr<...>(this) must hold a ConstructionRef,
// or the first such temporary would delete the half-built object.
//
// Type descriptors: fwkType() answers the registered descriptor of the
// object's type. The core does not link the type registry
// (HwSb820::KivRegistry): its default asks the resolver that the registry
// installs when it is loaded, which maps the object's dynamic type to the
// descriptor of that class or of its nearest registered ancestor. Without
// the registry it answers null. Classes with a descriptor of their own
// override it to return their _fwkType() directly. The static _fwkType()
// accessors of the framework classes are defined by the registry: calling
// one means linking it. Descriptors live for the whole process, so the
// pointers are uncounted.
//
// WARNING: counting is plain (not atomic) unless
// VFPtrInterface::enableThreadSafePointers is set before objects are shared
// between threads. The library runs on one activity thread by default.
//
//   Kiv::Ptr<Sb820Config> a(new Sb820Config("c"));   // count 1
//   Kiv::Ptr<Sb820Config> b = a;                        // count 2
//   b = nullptr;                                        // count 1
//   a = nullptr;                                        // zeroReferencesIs(true), then deleted
#pragma once

#include <Kiv/Export.h>
#include <Kiv/Ptr.h>

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace Kiv {

using AttributeId = std::uint32_t;
// A process-wide id of a live counted object (see kivObjectId); 0 is none.
using ObjectId = std::uint64_t;

// Allocation of counted objects, and the process-wide thread-safety switch.
class KivType;

class KIV_EXPORT VFPtrInterface {
public:
    // Set before objects are shared between threads; read on every count change.
    static bool enableThreadSafePointers;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // The class-specific forms above would hide placement new; keep it usable.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

protected:
    VFPtrInterface() = default;
    ~VFPtrInterface() = default;
};

class KIV_EXPORT PtrInterface : public VFPtrInterface {
public:
    class NotifieeConst;
    class ConstructionRef;
    using FwkTypeResolver = KivType const* (*)(PtrInterface const& object);

    static constexpr std::uint32_t countMask = 0x5FFFFFFF;
    static constexpr std::uint32_t markedForDeletionBit = 0x80000000;
    static constexpr std::uint32_t notificationActiveBit = 0x20000000;
    // A nondestructing object carries this in its count: it never reaches 0.
    static constexpr std::uint32_t nondestructingCount = 0x1F000000;
    // The count of an object being deleted: bit 30 of the count, which no
    // real number of holders reaches, over the nondestructing byte.
    static constexpr std::uint32_t destroyingCount = 0x5F000000;
    static constexpr std::uint32_t destroyingBit = 0x40000000;

    PtrInterface() = default;
    // Copying an object never copies its count, flags or id.
    PtrInterface(PtrInterface const&) {}
    PtrInterface& operator=(PtrInterface const&) { return *this; }

    virtual void hasNotificationActiveIs(bool active);
    virtual unsigned int kivAuditErrors(unsigned int depth) const;
    virtual unsigned int auditErrors(unsigned int depth) const;
    // Sets or clears the nondestructing byte. Clearing it never deletes the
    // object, even when no holder is left: the next release of a reference does.
    virtual void isNondestructingIs(bool nondestructing);
    // Called by handleZeroRef with true when the last reference has gone.
    virtual void zeroReferencesIs(bool zero);
    // The descriptor of this object's type, or null (see above).
    virtual KivType const* fwkType() const;
    virtual ~PtrInterface();

    // Defined by HwSb820::KivRegistry.
    static KivType* _fwkType();
    // Installed by the type registry when it is loaded; null removes it.
    static void fwkTypeResolverIs(FwkTypeResolver resolver);

    std::uint32_t refWord() const { return word_.load(std::memory_order_relaxed); }
    // The count: the word under countMask (the nondestructing byte included).
    std::uint32_t references() const { return refWord() & countMask; }
    bool isNondestructing() const { return (references() >> 24) == 0x1F; }
    bool kivIsDestroying() const { return (references() & destroyingBit) != 0; }
    bool hasNotificationActive() const { return (refWord() & notificationActiveBit) != 0; }
    bool kivMarkedForDeletion() const { return (refWord() & markedForDeletionBit) != 0; }
    void kivMarkedForDeletionIs(bool marked) { flagIs(markedForDeletionBit, marked); }

    void newRef() const { newRef(enableThreadSafePointers); }
    void deleteRef() const { deleteRef(enableThreadSafePointers); }
    // As above, with the switch read by the caller: code that changes many
    // counts in a row (a notification pass) reads it once, not per change.
    void newRef(bool threadSafe) const {
        if (threadSafe)
            word_.fetch_add(1, std::memory_order_relaxed);
        else
            word_.store(word_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void deleteRef(bool threadSafe) const {
        std::uint32_t before;
        if (threadSafe) {
            before = word_.fetch_sub(1, std::memory_order_acq_rel);
        } else {
            before = word_.load(std::memory_order_relaxed);
            word_.store(before - 1, std::memory_order_relaxed);
        }
        assert((before & countMask) != 0 && "a reference was released that was never taken");
        if (((before - 1) & countMask) == 0) [[unlikely]]
            handleZeroRef();
    }

    // The object's process-wide id, given on first use and never reused.
    // An object with an id can be found again with kivObjectOfId while it is
    // alive and held; costs a table entry from the first call on.
    ObjectId kivObjectId() const;
    // The live object with that id, or null: also null for an object that is
    // held by nobody (count 0) or is being deleted, so a lookup never revives
    // or deletes an object it should not touch.
    static Ptr<PtrInterface> kivObjectOfId(ObjectId id);

protected:
    virtual void handleZeroRef() const;
    void notificationActiveFlagIs(bool active) { flagIs(notificationActiveBit, active); }

private:
    void flagIs(std::uint32_t bit, bool on) const;
    // Drops a reference without ever deleting (ConstructionRef).
    void releaseKeeping() const;

    mutable std::atomic<std::uint32_t> word_{0};
    mutable bool hasObjectId_ = false;   // lives in the padding after word_
};

// Holds a reference on an object for the length of a scope without ever
// deleting it at the end: for a constructor that passes Ptr<...>(this) to
// others (registering an adapter with itself, say). Any reference still held
// by others when the scope ends stays; none means the count is back to 0 and
// the object waits, as a new object does, for its first holder.
//
//   StateAdapter::StateAdapter(...) {
//       Kiv::PtrInterface::ConstructionRef hold(*this);
//       adapter_ = Adapter::KivNboAttrLogSaAdapter_Is(entity, this);
//   }
class PtrInterface::ConstructionRef {
public:
    explicit ConstructionRef(PtrInterface const& object) : object_(object) { object_.newRef(); }
    ConstructionRef(ConstructionRef const&) = delete;
    ConstructionRef& operator=(ConstructionRef const&) = delete;
    ~ConstructionRef() { object_.releaseKeeping(); }

private:
    PtrInterface const& object_;
};

} // namespace Kiv
