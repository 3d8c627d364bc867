// Fru::Ham: a register window, as configuration.
//
// A Ham names a window: its kind, the window it is made on (base), where it
// starts in that base (offset), how many bytes it has (size; 0 means "to
// the end of the base window") and the file that holds a root window's
// bytes (filename). Creating a Ham never opens or maps anything: in a
// replica it is only configuration. The bytes come from a Fru::HamImpl:
//   - a root window (no base) is served by the implementation that the
//     process owning the hardware attaches with hamImplIs;
//   - a window made on a base is served by a view of the base's bytes, so
//     its byte 0 is the base's byte at offset. Every access through the view
//     is checked against this window and against the base.
// An implementation attached to a window made on a base takes precedence
// over the view.
//
// Cost: hamImpl() allocates nothing on the common path, and answers with
// one comparison while no implementation has been attached anywhere since
// its last answer. The view is made on first use and cached; it is made
// again only when the base's implementation changes. Accesses through a
// view of directly addressable bytes are a bounds check and one volatile
// access.
//
// Ownership: holds a counted reference to its base window, to the attached
// implementation and to its cached view (which holds the base's
// implementation).
//
//   Kiv::Ptr<Fru::Ham> chip(new Fru::Ham("sb820", Fru::memoryHam, nullptr, 0, 0x200, ""));
//   chip->hamImplIs(Kiv::Ptr<Fru::HamImpl>(new Fru::MemoryHamImpl("sb820", 0x200)));
//   Kiv::Ptr<Fru::Ham> pin(new Fru::Ham("fan0GpoImpl", Fru::memoryHam, chip, 0x105, 0, ""));
//   pin->hamImpl()->write8(0, 0x20);     // chip byte 0x105 is now 0x20
//
// WARNING: hamImplIs runs on the activity thread. With
// Kiv::VFPtrInterface::enableThreadSafePointers on, hamImpl() and
// hamImplRaw() may run on several threads at once on windows that no thread
// is changing (README, "Threads").
#pragma once

#include <Fru/Export.h>
#include <Fru/HamImpl.h>
#include <Fru/HamType.h>

#include <Kiv/Entity.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <atomic>
#include <cstdint>

namespace Fru {

class FRU_EXPORT Ham : public Kiv::Entity {
public:
    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId kind = 258;
        static constexpr Kiv::AttributeId base = 259;
        static constexpr Kiv::AttributeId offset = 260;
        static constexpr Kiv::AttributeId size = 261;
        static constexpr Kiv::AttributeId filename = 262;
    };
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::kind, "kind", Kiv::AttrKind::ctorValue, "Fru::HamType"},
        {AttrId::base, "base", Kiv::AttrKind::ctorRef, "Fru::Ham"},
        {AttrId::offset, "offset", Kiv::AttrKind::ctorValue, "Kiv::Builtin<unsigned int>"},
        {AttrId::size, "size", Kiv::AttrKind::ctorValue, "Kiv::Builtin<unsigned int>"},
        {AttrId::filename, "filename", Kiv::AttrKind::ctorValue, "Kiv::String"},
    };
    // Defined by HwSb820::FruRegistry.
    static Kiv::KivType* _fwkType();

    Ham(Kiv::Name name, HamType kind, Kiv::Ptr<Ham> base, std::uint32_t offset, std::uint32_t size,
        Kiv::String8 filename);
    ~Ham() override;

    HamType kind() const { return kind_; }
    Kiv::Ptr<Ham> base() const { return base_; }
    std::uint32_t offset() const { return offset_; }
    std::uint32_t size() const { return size_; }
    Kiv::String8 const& filename() const { return filename_; }

    // The implementation serving this window, or null when there is none
    // (a root window with nothing attached, or a base without one).
    Kiv::Ptr<HamImpl> hamImpl() const { return Kiv::Ptr<HamImpl>(hamImplRaw()); }
    // As hamImpl(), without a counted reference: valid while this window
    // and its base keep their implementations.
    HamImpl* hamImplRaw() const {
        if (hamImplKnown()) [[likely]]
            return hamImplKnownRaw();
        return resolve();
    }
    // Whether hamImplRaw() would answer from its cache, and that answer; for
    // a fast path that keeps the look-up (a call) out of line:
    //   if (!pin->hamImplKnown()) return slowPath();
    //   if (Fru::HamImpl* impl = pin->hamImplKnownRaw()) ...
    bool hamImplKnown() const {
        // Acquire pairs with resolve's release: a thread that sees the new
        // generation sees the answer (and the view it names) complete.
        return resolvedGeneration_.load(std::memory_order_acquire) == generation_.load(std::memory_order_relaxed);
    }
    HamImpl* hamImplKnownRaw() const { return resolved_.load(std::memory_order_relaxed); }
    // Read-modify-write of the byte at offset through hamImplRaw()
    // (HamImpl::modify8); nothing when there is no implementation. Inline
    // with no call on the common path.
    void modify8(std::uint32_t offset, std::uint8_t keep, std::uint8_t set) const {
        if (!hamImplKnown()) [[unlikely]]
            return modify8Resolving(offset, keep, set);
        if (HamImpl* impl = hamImplKnownRaw()) impl->modify8(offset, keep, set);
    }
    // Attaches the implementation that serves this window (null detaches).
    // Only the process that owns the hardware does this.
    void hamImplIs(Kiv::Ptr<HamImpl> const& impl);

    Kiv::String8 attributeString(Kiv::AttributeId id) const override;

private:
    // Finds what serves this window now, remaking the view when the base's
    // implementation has changed, and caches the answer.
    HamImpl* resolve() const;
    void modify8Resolving(std::uint32_t offset, std::uint8_t keep, std::uint8_t set) const;

    // Counts attachments anywhere in the process: a cached answer is valid
    // while no window has had an implementation attached or detached since
    // it was found, so the common path is one comparison.
    // Atomic, and the cache below too, so that const readers on several
    // threads may share a window (README, "Threads"); on the common path
    // these are plain loads.
    static std::atomic<std::uint64_t> generation_;

    HamType kind_;
    Kiv::Ptr<Ham> base_;
    std::uint32_t offset_;
    std::uint32_t size_;
    Kiv::String8 filename_;
    Kiv::Ptr<HamImpl> impl_;
    // The view of the base's bytes and the implementation it was made for.
    // The view holds that implementation, so the address cannot be reused
    // while it is cached.
    mutable Kiv::Ptr<HamImpl> view_;
    mutable HamImpl const* viewTarget_ = nullptr;
    // The last answer of resolve (impl_, view_ or null) and when it was found.
    mutable std::atomic<HamImpl*> resolved_{nullptr};
    mutable std::atomic<std::uint64_t> resolvedGeneration_{0};
};

} // namespace Fru
