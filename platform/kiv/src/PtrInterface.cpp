#include <Kiv/PtrInterface.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace Kiv {
namespace {

// An open-addressing table from a key that is never 0 (an id, an object's
// address) to a value: one array, linear probing, deletion by moving the
// following entries back. A lookup is a hash and a probe or two, and an
// entry costs no allocation of its own: the tables below are asked on every
// reference written to a stream.
template <class K, class V>
class IdTable {
public:
    V* find(K key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask()) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (slots_[i].key == K{}) return nullptr;
        }
    }
    // The key must not be there yet.
    void insert(K key, V value) {
        if ((size_ + 1) * 4 > slots_.size() * 3) grow();
        placed(key, value);
        ++size_;
    }
    void erase(K key) {
        if (slots_.empty()) return;
        std::size_t i = slotOf(key);
        while (slots_[i].key != key) {
            if (slots_[i].key == K{}) return;
            i = (i + 1) & mask();
        }
        // Entries after the hole that probed past it move back into it.
        for (std::size_t j = (i + 1) & mask(); slots_[j].key != K{}; j = (j + 1) & mask()) {
            std::size_t const home = slotOf(slots_[j].key);
            bool const stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = Slot{};
        --size_;
    }

private:
    struct Slot {
        K key{};
        V value{};
    };
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t slotOf(K key) const {
        std::uint64_t x;
        if constexpr (std::is_integral_v<K>)
            x = static_cast<std::uint64_t>(key);
        else
            x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x) & mask();
    }
    void placed(K key, V value) {
        std::size_t i = slotOf(key);
        while (slots_[i].key != K{}) i = (i + 1) & mask();
        slots_[i] = Slot{key, value};
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
        old.swap(slots_);
        for (Slot const& s : old)
            if (s.key != K{}) placed(s.key, s.value);
    }
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// With thread-safe pointers on, reference texts are written and read on
// several threads: the table is then used under its mutex (and without it,
// at no cost, otherwise).
struct ObjectIds {
    std::mutex mutex;
    ObjectId next = 1;
    IdTable<ObjectId, PtrInterface const*> live;
    IdTable<PtrInterface const*, ObjectId> ofObject;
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

} // namespace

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
        if (ObjectId const* id = ids.ofObject.find(this)) {
            ids.live.erase(*id);
            ids.ofObject.erase(this);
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
    if (hasObjectId_) return *ids.ofObject.find(this);
    ObjectId id = ids.next;
    ids.live.insert(id, this);
    try {
        ids.ofObject.insert(this, id);
    } catch (...) {
        ids.live.erase(id);
        throw;
    }
    ++ids.next;
    hasObjectId_ = true;
    return id;
}

Ptr<PtrInterface> PtrInterface::kivObjectOfId(ObjectId id) {
    ObjectIds& ids = objectIds();
    auto const lock = tableLock(ids);
    PtrInterface const* const* found = id != 0 ? ids.live.find(id) : nullptr;
    if (!found) return nullptr;
    PtrInterface const* object = *found;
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
