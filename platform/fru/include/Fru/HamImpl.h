// Fru::HamImpl: the bytes behind a register window (Fru::Ham).
//
// Guarantees:
//   - read8 and write8 make exactly one volatile 8-bit load or store. An
//     offset at or past size() is refused with Kiv::RangeException before
//     anything is touched.
//   - an access that meets bytes the system has taken away (a mapped file
//     truncated under the window, see FileHamImpl) is refused with
//     Kiv::RangeException naming the window, and so is every later access
//     to that window and to the views made on it; nothing reaches the file.
//   - hardwarePresent starts false; hardwarePresentIs announces
//     onHardwarePresent() to the registered observers only when the value
//     changes (the owner of the hardware reports presence once it knows).
//
// The base class serves bytes that are directly addressable (bytes() and
// size()), inline in read8, read8Then, write8 and modify8: a bounds check and one volatile
// access, no call, and a look at the process-wide fault epoch after it (one
// relaxed load and compare; the epoch moves only when the SIGBUS guard of
// the mapped windows has taken a page away). MemoryHamImpl and FileHamImpl are such implementations,
// and so is the view that a window made on a base window serves when the
// base's bytes are addressable. An implementation whose bytes are not
// addressable passes a null pointer and serves every access in
// read8Indirect and write8Indirect.
//
// Ownership: held by Kiv::Ptr. A root Ham holds the implementation attached
// to it; a view holds its base's implementation.
//
//   Kiv::Ptr<Fru::HamImpl> bytes(new Fru::MemoryHamImpl("sb820", 4096));
//   bytes->write8(0x105, 0x20);
//   std::uint8_t b;
//   bytes->read8(0x105, b);              // b == 0x20
//   bytes->read8(4096, b);               // throws Kiv::RangeException
//
// WARNING: the byte accesses of one window (and of its views) run on one
// thread, like every change to an entity (README, "Threads").
#pragma once

#include <Fru/Export.h>

#include <Kiv/Entity.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <atomic>
#include <cstdint>

namespace Fru {

class WindowFaultGuard;

class FRU_EXPORT HamImpl : public Kiv::Entity {
public:
    class NotifieeConst;
    class Notifiee;

    // In the order of the observer callbacks.
    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId size = 258;
        static constexpr Kiv::AttributeId offset = 259;
        static constexpr Kiv::AttributeId hardwarePresent = 260;
        static constexpr Kiv::AttributeId hardwareInstanceId = 261;
        static constexpr Kiv::AttributeId readDriverParameterResult = 262;
        static constexpr Kiv::AttributeId filename = 263;
        static constexpr Kiv::AttributeId kind = 264;
        static constexpr Kiv::AttributeId testReadAllFs = 265;
        static constexpr Kiv::AttributeId testReadAllFsCounter = 266;
    };
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::size, "size", Kiv::AttrKind::ctorValue, "Kiv::Builtin<unsigned int>"},
        {AttrId::offset, "offset", Kiv::AttrKind::ctorValue, "Kiv::Builtin<unsigned int>"},
        {AttrId::hardwarePresent, "hardwarePresent", Kiv::AttrKind::settableValue, "Kiv::Builtin<bool>"},
        {AttrId::hardwareInstanceId, "hardwareInstanceId", Kiv::AttrKind::state, "Kiv::Builtin<unsigned int>"},
        {AttrId::readDriverParameterResult, "readDriverParameterResult", Kiv::AttrKind::state,
         "Kiv::Builtin<unsigned int>"},
        {AttrId::filename, "filename", Kiv::AttrKind::ctorValue, "Kiv::String"},
        {AttrId::kind, "kind", Kiv::AttrKind::ctorValue, "Fru::HamType"},
        {AttrId::testReadAllFs, "testReadAllFs", Kiv::AttrKind::settableValue, "Kiv::Builtin<bool>"},
        {AttrId::testReadAllFsCounter, "testReadAllFsCounter", Kiv::AttrKind::state, "Kiv::Builtin<unsigned int>"},
    };
    // Defined by HwSb820::FruRegistry.
    static Kiv::KivType* _fwkType();

    ~HamImpl() override;

    // The number of bytes served, from offset 0.
    std::uint32_t size() const { return size_; }
    // The first byte, or null when the bytes are not directly addressable.
    std::uint8_t volatile* bytes() const { return bytes_; }

    // Fills value with the byte at offset; one volatile load. Directly
    // addressable bytes are read here, without a further call.
    // value is left as it was when the access is refused.
    void read8(std::uint32_t offset, std::uint8_t& value) const {
        if (offset < size_ && bytes_) [[likely]] {
            std::uint8_t const byte = bytes_[offset];
            if (noFaultSince()) [[likely]] {
                value = byte;
                return;
            }
            faultChecked("read8", offset);
            value = byte;
            return;
        }
        read8Slow(offset, value);
    }
    // As read8, handing the byte to use(std::uint8_t): every way off the
    // common path is a tail call into an out-of-line helper, so that a
    // caller inlining this needs no stack frame. use is copied: keep it
    // small (a lambda capturing a pointer).
    template <class Use>
    void read8Then(std::uint32_t offset, Use use) const {
        if (offset < size_ && bytes_) [[likely]] {
            std::uint8_t const byte = bytes_[offset];
            if (noFaultSince()) [[likely]]
                return use(byte);
            return read8ThenAfterFault(offset, byte, use);
        }
        return read8ThenSlow(offset, use);
    }
    // Stores value at offset; one volatile store.
    void write8(std::uint32_t offset, std::uint8_t value) {
        if (offset < size_ && bytes_) [[likely]] {
            bytes_[offset] = value;
            if (noFaultSince()) [[likely]]
                return;
            faultChecked("write8", offset);
            return;
        }
        write8Slow(offset, value);
    }
    // Read-modify-write of the byte at offset: writes (read & keep) | set.
    // Exactly read8 followed by write8 (one volatile load, one volatile
    // store; an implementation serving indirectly sees both), with the
    // bounds checked once. A refused read writes nothing.
    void modify8(std::uint32_t offset, std::uint8_t keep, std::uint8_t set) {
        if (offset < size_ && bytes_) [[likely]] {
            std::uint8_t volatile* const at = bytes_ + offset;
            std::uint8_t const byte = *at;
            // Every way off the common path is a tail call, so that a caller
            // inlining this needs no stack frame for it.
            if (!noFaultSince()) [[unlikely]]
                return modify8AfterFault(offset, std::uint8_t((byte & keep) | set));
            *at = std::uint8_t((byte & keep) | set);
            if (noFaultSince()) [[likely]]
                return;
            return faultChecked("write8", offset);
        }
        return modify8Slow(offset, keep, set);
    }

    // Whether this window has lost its bytes (see FileHamImpl); once lost,
    // always lost, and every access is refused.
    bool bytesLost() const { return lost_ || bytesTaken(); }
    // What took the bytes away, as the refusal says it.
    virtual Kiv::String8 lossCause() const;

    bool hardwarePresent() const { return hardwarePresent_; }
    void hardwarePresentIs(bool present);
    // Announces onIsNondestructing() when the state changes.
    void isNondestructingIs(bool nondestructing) override;

    Kiv::String8 attributeString(Kiv::AttributeId id) const override;
    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }

protected:
    // bytes may be null only when the subclass overrides read8Indirect and
    // write8Indirect.
    HamImpl(Kiv::Name name, std::uint8_t volatile* bytes, std::uint32_t size);
    // Serve what read8 and write8 do not serve themselves: an offset at or
    // past size() (the base refuses it) or, when bytes() is null, every
    // access (the subclass serves it).
    virtual void read8Indirect(std::uint32_t offset, std::uint8_t& value) const;
    virtual void write8Indirect(std::uint32_t offset, std::uint8_t value);
    void storageIs(std::uint8_t volatile* bytes, std::uint32_t size) {
        bytes_ = bytes;
        size_ = size;
    }
    // Raises the refusal of an access at offset outside this window of
    // windowSize bytes, naming it.
    [[noreturn]] void accessRefused(char const* operation, std::uint64_t offset, std::uint32_t windowSize) const;

    // Whether the system has taken the bytes this window addresses away;
    // asked only once the fault epoch has moved (a file window asks the
    // guard, a view asks its base).
    virtual bool bytesTaken() const { return false; }
    // Marks this window lost: it stops addressing its bytes and refuses
    // every access from now on.
    void bytesLostIs() const {
        lost_ = true;
        bytes_ = nullptr;
    }
    // Raises the refusal of an access to this window after its loss.
    [[noreturn]] void lossRefused(char const* operation, std::uint32_t offset) const;

private:
    friend class WindowFaultGuard;

    // Moved by the SIGBUS guard each time it takes a page away from a mapped
    // window, anywhere in the process.
    static std::atomic<std::uint32_t> faultEpoch_;

    bool noFaultSince() const {
        // The access above must not be moved below this look by the compiler;
        // a signal fence emits no instruction.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return faultEpoch_.load(std::memory_order_relaxed) == seenEpoch_;
    }
    // The epoch moved since this window last looked: refuses (and stops
    // addressing the bytes) when the bytes are gone, else takes note of it.
    void faultChecked(char const* operation, std::uint32_t offset) const;
    void read8Slow(std::uint32_t offset, std::uint8_t& value) const;
    template <class Use>
    [[gnu::noinline, gnu::cold]] void read8ThenAfterFault(std::uint32_t offset, std::uint8_t byte, Use use) const {
        faultChecked("read8", offset);
        use(byte);
    }
    template <class Use>
    [[gnu::noinline, gnu::cold]] void read8ThenSlow(std::uint32_t offset, Use use) const {
        std::uint8_t value = 0;
        read8Slow(offset, value);
        use(value);
    }
    void write8Slow(std::uint32_t offset, std::uint8_t value);
    void modify8Slow(std::uint32_t offset, std::uint8_t keep, std::uint8_t set);
    // The epoch moved during modify8's read: refuses as read8 does, else
    // writes value as write8 does.
    void modify8AfterFault(std::uint32_t offset, std::uint8_t value);

    // Both change when the window loses its bytes, even on a reader's path.
    mutable std::uint8_t volatile* bytes_;
    std::uint32_t size_;
    mutable std::uint32_t seenEpoch_;
    mutable bool lost_ = false;
    bool hardwarePresent_ = false;
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
};

// Observer of a HamImpl. Every callback defaults to nothing; a HamImpl
// delivers onIsNondestructing and onHardwarePresent, the other slots are
// there for implementations that have those attributes.
class FRU_EXPORT HamImpl::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    NotifieeConst* kivListNext_ = nullptr;

    NotifieeConst() = default;
    ~NotifieeConst() override;

    // The observed implementation, or null.
    HamImpl const* hamImpl() const { return static_cast<HamImpl const*>(notifierRaw()); }
    // Binds to n when it is a HamImpl (anything else counts as null) and
    // moves this observer between the lists if it is registered.
    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) override;
    void isRegisteredNotifieeIs(bool registered) const override;
    // The deferred path: maps an attribute id to its callback.
    void onAttribute(Kiv::AttributeId id) override;

    virtual void onIsNondestructing() {}
    virtual void onSize() {}
    virtual void onOffset() {}
    virtual void onHardwarePresent() {}
    virtual void onHardwareInstanceId() {}
    virtual void onReadDriverParameterResult() {}
    virtual void onFilename() {}
    virtual void onKind() {}
    virtual void onTestReadAllFs() {}
    virtual void onTestReadAllFsCounter() {}
};

class FRU_EXPORT HamImpl::Notifiee : public HamImpl::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Fru
