// Counted objects.
//
// Every framework object derives from PtrInterface and is held by Kiv::Ptr.
// The count word keeps the reference count under countMask and two flags
// beside it: marked for deletion (bit 31) and notification active (bit 29).
//
// Lifetime:
//   - a new object has count 0; the first Ptr makes it 1;
//   - when the count drops to 0, handleZeroRef() announces it with
//     zeroReferencesIs(true) and then calls lastReferenceGone() while a
//     temporary reference is held and the object is still whole, and deletes
//     the object unless one of them took a new reference (resurrection);
//   - a nondestructing object carries 0x1F in the top byte of its count, so
//     its count never reaches 0 and it is never deleted by its holders;
//   - while an object is being deleted its count carries destroyingCount:
//     a reference taken and dropped by its destructor (or by code that
//     destructor calls) never deletes it a second time, and lookups by id
//     (kivObjectOfId) no longer find it.
// Code that turns its own `this` into a counted reference (a constructor, a
// maker that makes itself a child's parent, an operation that announces)
// holds Kiv::countedThis(this) for its length: the object outlives the
// operation even when an observer drops its last holder meanwhile, and an
// object that nobody held when the operation began is never deleted by it.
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
// Last releases on other threads. With thread-safe pointers on, a reference
// may be dropped on any thread, the last one too; but what the last release
// sets off (observers told, state adapters leaving their streams, the
// destructor) belongs to the activity thread that owns the object. So when a
// home is registered (lastReleaseHomeIs: Kiv::Activity is the home while it
// runs) and the count reaches 0 on another thread, the object is handed to
// the home with one reference, and the home drops that reference on its own
// thread, where the count reaches 0 again and handleZeroRef runs as usual
// (unless someone took a reference meanwhile). Without a home, or on the
// home's thread, it runs at once.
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

class PtrInterface;

// The thread that finishes the last releases of other threads (see above).
class KIV_EXPORT LastReleaseHome {
public:
    virtual ~LastReleaseHome();
    // Called on another thread: takes a reference to `object` and drops it
    // on the home's thread (or, when the home can no longer run, wherever it
    // lets go of it). When it cannot queue the object it drops the reference
    // at once: the release then finishes on the calling thread.
    virtual void lastReleaseIs(PtrInterface const* object) = 0;
};
// The calling thread becomes the home, served by `home`; one home at a time:
// while one is registered another is not taken (false).
KIV_EXPORT bool lastReleaseHomeIs(LastReleaseHome* home);
// Ends `home`'s registration, if it is the one registered; waits for a
// hand-over in progress to finish. Called on the home's thread.
KIV_EXPORT void lastReleaseHomeDel(LastReleaseHome* home);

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
        if (threadSafe) [[unlikely]]
            word_.fetch_add(1, std::memory_order_relaxed);
        else
            word_.store(word_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void deleteRef(bool threadSafe) const {
        std::uint32_t before;
        if (threadSafe) [[unlikely]] {
            before = word_.fetch_sub(1, std::memory_order_acq_rel);
        } else {
            before = word_.load(std::memory_order_relaxed);
            word_.store(before - 1, std::memory_order_relaxed);
        }
        assert((before & countMask) != 0 && "a reference was released that was never taken");
        if (((before - 1) & countMask) == 0) [[unlikely]]
            handleZeroRef();
    }
    // deleteRef(false), inline wherever it is called: for hot paths that have
    // read the switch already and found it off (a notification pass).
    [[gnu::always_inline]] void deleteRefPlain() const {
        std::uint32_t const before = word_.load(std::memory_order_relaxed);
        assert((before & countMask) != 0 && "a reference was released that was never taken");
        word_.store(before - 1, std::memory_order_relaxed);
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
    // Called by handleZeroRef after zeroReferencesIs(true), with the
    // temporary reference held and the object whole: an owner lets its
    // children go here, announcing it, rather than in its destructor, where
    // an observer could only take a reference that dangles. A reference
    // taken here keeps the object (emptied). Exceptions are swallowed.
    virtual void lastReferenceGone() {}
    void notificationActiveFlagIs(bool active) { flagIs(notificationActiveBit, active); }

private:
    void flagIs(std::uint32_t bit, bool on) const;
    // Drops a reference without ever deleting (CountedThis).
    void releaseKeeping() const;
    template <class> friend class CountedThis;

    mutable std::atomic<std::uint32_t> word_{0};
    mutable bool hasObjectId_ = false;   // lives in the padding after word_
};

// `this` counted for the length of an operation; made by Kiv::countedThis.
//   - the object outlives the operation: an observer that drops the last
//     holder from a callback leaves it to this guard, which then lets it go
//     as any last release does (zero announcement, and deletion unless kept);
//   - an object that nobody held when the guard was made (a constructor
//     handing out Ptr(this), a maker called on a configuration not yet held)
//     is never deleted by it: any reference others took stays, and none means
//     the count is back to 0 and the object waits for its first holder;
//   - guards nest, and cost one count change at each end.
//
//   void Config::gpoDelAll() {
//       auto self = Kiv::countedThis(this);   // an observer may drop the last holder
//       for (auto i = gpos_.iterator(); i.ptr(); ++i) gpoDel(i->fwkKey());
//   }
//   child->parentIs(self.ptr());              // hands out Ptr(this), safely
template <class T>
class CountedThis {
public:
    explicit CountedThis(T* self) : CountedThis(self, VFPtrInterface::enableThreadSafePointers) {}
    // With the thread-safety switch as the caller has just read it: both
    // count changes are then plain or atomic alike, the switch read once.
    [[gnu::always_inline]] CountedThis(T* self, bool threadSafe) : self_(self), threadSafe_(threadSafe) {
        // One read of the count word tells whether it was held and counts it up.
        PtrInterface const* const counted = self;
        std::uint32_t before;
        if (threadSafe) {
            before = counted->word_.fetch_add(1, std::memory_order_relaxed);
        } else {
            before = counted->word_.load(std::memory_order_relaxed);
            counted->word_.store(before + 1, std::memory_order_relaxed);
        }
        wasHeld_ = (before & PtrInterface::countMask) != 0;
    }
    CountedThis(CountedThis const&) = delete;
    CountedThis& operator=(CountedThis const&) = delete;
    [[gnu::always_inline]] ~CountedThis() {
        if (!wasHeld_) [[unlikely]]
            self_->releaseKeeping();
        else if (threadSafe_)
            self_->deleteRef(true);
        else
            self_->deleteRefPlain();
    }

    // A counted reference to the object, to hand to others.
    Ptr<T> ptr() const { return Ptr<T>(self_); }

private:
    T* self_;
    bool wasHeld_;
    bool threadSafe_;
};

// The guard above, for `this` of any counted type (const included).
template <class T>
[[nodiscard]] CountedThis<T> countedThis(T* self) {
    return CountedThis<T>(self);
}

} // namespace Kiv
