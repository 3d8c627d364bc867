#include <Kiv/PtrInterface.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <new>
#include <unordered_map>

namespace Kiv {
namespace {

// With thread-safe pointers on, reference texts are written and read on
// several threads: the table is then used under its mutex (and without it,
// at no cost, otherwise).
struct ObjectIds {
    std::mutex mutex;
    ObjectId next = 1;
    std::unordered_map<ObjectId, PtrInterface const*> live;
    std::unordered_map<PtrInterface const*, ObjectId> ofObject;
};
ObjectIds& objectIds() {
    static ObjectIds* ids = new ObjectIds;   // outlives every static object
    return *ids;
}

std::unique_lock<std::mutex> tableLock(ObjectIds& ids) {
    std::unique_lock<std::mutex> lock(ids.mutex, std::defer_lock);
    if (VFPtrInterface::enableThreadSafePointers) lock.lock();
    return lock;
}

// The registered home of last releases; `set` lets a release on the home
// thread, or with no home, skip the mutex.
struct HomeRegistry {
    std::mutex mutex;
    LastReleaseHome* home = nullptr;
    std::thread::id thread;
    std::atomic<bool> set{false};
};
HomeRegistry& homeRegistry() {
    static HomeRegistry* r = new HomeRegistry;   // outlives every static object
    return *r;
}
// Set on the home's own thread: its releases never take the mutex.
thread_local bool onHomeThread = false;
// Set while this thread hands an object over: a release the home makes
// meanwhile (it could not queue the object) finishes here.
thread_local bool handingOver = false;

// True when the last release of `object` was handed to the home thread.
bool handedHome(PtrInterface const* object) {
    HomeRegistry& r = homeRegistry();
    if (onHomeThread || handingOver || !r.set.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(r.mutex);
    if (!r.home || r.thread == std::this_thread::get_id()) return false;
    handingOver = true;
    try {
        r.home->lastReleaseIs(object);
    } catch (...) {
        // Its contract is to finish the object itself when it cannot queue it.
    }
    handingOver = false;
    return true;
}

} // namespace

LastReleaseHome::~LastReleaseHome() = default;

bool lastReleaseHomeIs(LastReleaseHome* home) {
    HomeRegistry& r = homeRegistry();
    std::lock_guard lock(r.mutex);
    if (r.home || !home) return false;
    r.home = home;
    r.thread = std::this_thread::get_id();
    r.set.store(true, std::memory_order_release);
    onHomeThread = true;
    return true;
}

void lastReleaseHomeDel(LastReleaseHome* home) {
    HomeRegistry& r = homeRegistry();
    std::lock_guard lock(r.mutex);
    if (r.home != home) return;
    r.home = nullptr;
    r.thread = {};
    r.set.store(false, std::memory_order_release);
    onHomeThread = false;
}

bool VFPtrInterface::enableThreadSafePointers = false;

void* VFPtrInterface::operator new(std::size_t size) { return ::operator new(size); }
// Unsized: Clang does not declare the sized global form by default.
void VFPtrInterface::operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

PtrInterface::~PtrInterface() {
    // Whoever still holds a reference now holds a dangling one.
    assert((references() & 0x00FFFFFF) == 0 && "a counted object was destroyed while still referenced");
    if (hasObjectId_) {
        ObjectIds& ids = objectIds();
        auto const lock = tableLock(ids);
        auto it = ids.ofObject.find(this);
        if (it != ids.ofObject.end()) {
            ids.live.erase(it->second);
            ids.ofObject.erase(it);
        }
    }
}

void PtrInterface::hasNotificationActiveIs(bool active) { notificationActiveFlagIs(active); }
unsigned int PtrInterface::kivAuditErrors(unsigned int) const { return 0; }
unsigned int PtrInterface::auditErrors(unsigned int) const { return 0; }
void PtrInterface::zeroReferencesIs(bool) {}

namespace {
PtrInterface::FwkTypeResolver fwkTypeResolver = nullptr;
} // namespace

KivType const* PtrInterface::fwkType() const { return fwkTypeResolver ? fwkTypeResolver(*this) : nullptr; }
void PtrInterface::fwkTypeResolverIs(FwkTypeResolver resolver) { fwkTypeResolver = resolver; }

void PtrInterface::isNondestructingIs(bool nondestructing) { flagIs(nondestructingCount, nondestructing); }

void PtrInterface::flagIs(std::uint32_t bits, bool on) const {
    if (enableThreadSafePointers) {
        if (on) word_.fetch_or(bits, std::memory_order_relaxed);
        else word_.fetch_and(~bits, std::memory_order_relaxed);
    } else {
        word_.store(on ? (refWord() | bits) : (refWord() & ~bits), std::memory_order_relaxed);
    }
}

void PtrInterface::releaseKeeping() const {
    if (enableThreadSafePointers)
        word_.fetch_sub(1, std::memory_order_acq_rel);
    else
        word_.store(refWord() - 1, std::memory_order_relaxed);
}

// The last reference has gone: announce it and let the object empty itself
// with a temporary reference held, so observers may still use the whole
// object, then delete it unless one of them kept a new reference.
void PtrInterface::handleZeroRef() const {
    if (VFPtrInterface::enableThreadSafePointers && handedHome(this)) return;
    auto* self = const_cast<PtrInterface*>(this);
    newRef();
    try {
        self->zeroReferencesIs(true);
    } catch (...) {
        // Nobody is left to report this to; the object goes regardless.
    }
    try {
        self->lastReferenceGone();
    } catch (...) {
        // As above; the destructor lets go of whatever is left.
    }
    std::uint32_t w;
    if (enableThreadSafePointers) {
        w = word_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    } else {
        w = refWord() - 1;
        word_.store(w, std::memory_order_relaxed);
    }
    if ((w & countMask) != 0) return;   // resurrected
    flagIs(destroyingCount, true);
    delete self;
}

ObjectId PtrInterface::kivObjectId() const {
    ObjectIds& ids = objectIds();
    auto const lock = tableLock(ids);
    if (hasObjectId_) return ids.ofObject.at(this);
    ObjectId id = ids.next++;
    ids.live.emplace(id, this);
    ids.ofObject.emplace(this, id);
    hasObjectId_ = true;
    return id;
}

Ptr<PtrInterface> PtrInterface::kivObjectOfId(ObjectId id) {
    ObjectIds& ids = objectIds();
    auto const lock = tableLock(ids);
    auto it = ids.live.find(id);
    if (it == ids.live.end()) return nullptr;
    PtrInterface const* object = it->second;
    // Counted up only while it still has a holder and is not being deleted,
    // in one step: a release on another thread that reaches 0 meanwhile
    // either comes first (the lookup answers null) or finds this reference
    // (the object is kept). The table entry, and so the object's memory,
    // lasts while the lock is held.
    std::uint32_t word = object->word_.load(std::memory_order_relaxed);
    do {
        if ((word & countMask) == 0 || (word & destroyingBit) != 0) return nullptr;
    } while (!object->word_.compare_exchange_weak(word, word + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed));
    Ptr<PtrInterface> held(const_cast<PtrInterface*>(object));
    object->deleteRef();   // the Ptr holds it now
    return held;
}

} // namespace Kiv
