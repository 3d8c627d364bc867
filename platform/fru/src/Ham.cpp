#include <Fru/Ham.h>

#include "OffsetHamImpl.h"

#include <Kiv/PtrInterface.h>

#include <mutex>

namespace Fru {

Ham::Ham(Kiv::Name name, HamType kind, Kiv::Ptr<Ham> base, std::uint32_t offset, std::uint32_t size,
         Kiv::String8 filename)
    : Entity(std::move(name)), kind_(kind), base_(std::move(base)), offset_(offset), size_(size),
      filename_(std::move(filename)) {}

Ham::~Ham() = default;

// Starts above every window's resolvedGeneration_, so a new window resolves.
std::atomic<std::uint64_t> Ham::generation_{1};

namespace {
// Serialises resolving between threads (only with thread-safe pointers on):
// making a view registers an observer on the base's implementation, and two
// windows on one base would otherwise change its observer list together.
std::mutex resolving;
} // namespace

void Ham::hamImplIs(Kiv::Ptr<HamImpl> const& impl) {
    impl_ = impl;
    generation_.fetch_add(1, std::memory_order_relaxed);
}

void Ham::modify8Resolving(std::uint32_t offset, std::uint8_t keep, std::uint8_t set) const {
    if (HamImpl* impl = resolve()) impl->modify8(offset, keep, set);
}

HamImpl* Ham::resolve() const {
    // Taken before the answer is found: an attachment made meanwhile leaves
    // the cache stale, so the next call looks again.
    std::uint64_t const generation = generation_.load(std::memory_order_relaxed);
    HamImpl* baseImpl = !impl_ && base_ ? base_->hamImplRaw() : nullptr;   // locks on its own
    std::unique_lock<std::mutex> lock(resolving, std::defer_lock);
    if (Kiv::VFPtrInterface::enableThreadSafePointers) {
        lock.lock();
        if (resolvedGeneration_.load(std::memory_order_relaxed) == generation)   // another thread was first
            return resolved_.load(std::memory_order_relaxed);
    }
    HamImpl* served = impl_.ptr();
    if (!served && base_) {
        if (baseImpl != viewTarget_) {
            Kiv::Ptr<HamImpl> view;
            if (baseImpl)
                view = Kiv::Ptr<HamImpl>(new OffsetHamImpl(name(), Kiv::Ptr<HamImpl>(baseImpl), offset_, size_));
            view_ = std::move(view);
            viewTarget_ = baseImpl;
        }
        served = view_.ptr();
    }
    resolved_.store(served, std::memory_order_relaxed);
    resolvedGeneration_.store(generation, std::memory_order_release);
    return served;
}

Kiv::String8 Ham::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Entity::attributeString(id); });
}

} // namespace Fru
