/*
 * Handles the slow and failing paths of byte access to a register window, and announces its
 * attributes. The slow methods refuse a window that has lost its bytes and otherwise call a
 * virtual Indirect method, which a class that forwards accesses overrides. Faults are counted in
 * one epoch shared by all windows; each window keeps the value it last checked against, so a fault
 * elsewhere costs it one check.
 */
#include <Fru/HamImpl.h>

#include <Kiv/Exception.h>
#include <Kiv/Format.h>
#include <Kiv/Notifier.h>

namespace Fru {

using HamImplBinding = Kiv::NotifierBinding<HamImpl, HamImpl::NotifieeConst>;

std::atomic<std::uint32_t> HamImpl::faultEpoch_{0};

// Starting from the present epoch means faults counted before this window existed do not concern
// it. A subclass may pass null and 0 and give its bytes later through storageIs.
HamImpl::HamImpl(Kiv::Name name, std::uint8_t volatile* bytes, std::uint32_t size)
    : Entity(std::move(name)), bytes_(bytes), size_(size), seenEpoch_(faultEpoch_.load(std::memory_order_relaxed)) {}

HamImpl::~HamImpl() { HamImplBinding::notifierGone(notifiees_); }

// The epoch is read before the bytes are checked. If it reads 5 and another fault makes it 6
// during the check, 5 is stored, so the difference remains and a later access checks again.
void HamImpl::faultChecked(char const* operation, std::uint32_t offset) const {
    std::uint32_t const epoch = faultEpoch_.load(std::memory_order_relaxed);
    if (bytesLost()) {
        // The access just made went to the stand-in page, not to the file.
        bytesLostIs();
        lossRefused(operation, offset);
    }
    seenEpoch_ = epoch;   // another window's fault
}

// Loss is tested first, so the refusal names its cause and the virtual method is not reached.
void HamImpl::read8Slow(std::uint32_t offset, std::uint8_t& value) const {
    if (lost_) lossRefused("read8", offset);
    read8Indirect(offset, value);
}

// Bits set in keep survive and those in set are added: 0xA5 with keep 0xF0 and set 0x03 becomes
// 0xA3. The read and the write are two separate accesses, each with its own checks, and a refused
// read leaves the byte unwritten.
void HamImpl::modify8Slow(std::uint32_t offset, std::uint8_t keep, std::uint8_t set) {
    std::uint8_t value = 0;
    read8(offset, value);
    write8(offset, std::uint8_t((value & keep) | set));
}

// The value was computed from a read already made. If that read met lost bytes, faultChecked
// throws and the value is not written.
void HamImpl::modify8AfterFault(std::uint32_t offset, std::uint8_t value) {
    faultChecked("read8", offset);
    write8(offset, value);
}

void HamImpl::write8Slow(std::uint32_t offset, std::uint8_t value) {
    if (lost_) lossRefused("write8", offset);
    write8Indirect(offset, value);
}

Kiv::String8 HamImpl::lossCause() const { return "its bytes are gone"; }

void HamImpl::lossRefused(char const* operation, std::uint32_t offset) const {
    Kiv::throwRangeException(Kiv::format("%s at offset %u of the register window '%s' is refused: %s", operation,
                                         offset, name().charPtr(), lossCause().charPtr()));
}

// Never returns a value: an offset past the end is refused as outside, one within it because there
// are no bytes to serve.
void HamImpl::read8Indirect(std::uint32_t offset, std::uint8_t&) const {
    if (offset >= size_) accessRefused("read8", offset, size_);
    Kiv::throwRangeException(Kiv::format("read8 at offset %u: the register window '%s' serves no bytes", offset,
                                         name().charPtr()));
}

void HamImpl::write8Indirect(std::uint32_t offset, std::uint8_t) {
    if (offset >= size_) accessRefused("write8", offset, size_);
    Kiv::throwRangeException(Kiv::format("write8 at offset %u: the register window '%s' serves no bytes", offset,
                                         name().charPtr()));
}

// The size is a parameter because a view may be configured larger than the part it can serve.
void HamImpl::accessRefused(char const* operation, std::uint64_t offset, std::uint32_t windowSize) const {
    Kiv::throwRangeException(Kiv::format("%s at offset %llu is outside the register window '%s' of %u bytes",
                                         operation, static_cast<unsigned long long>(offset), name().charPtr(),
                                         windowSize));
}

void HamImpl::hardwarePresentIs(bool present) {
    if (present == hardwarePresent_) return;
    hardwarePresent_ = present;
    Kiv::announce(this, notifiees_, HamImpl::AttrId::hardwarePresent,
                             [](NotifieeConst& n) { n.onHardwarePresent(); });
}

void HamImpl::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    Entity::isNondestructingIs(nondestructing);
    Kiv::announce(this, notifiees_, Kiv::Entity::AttrId::isNondestructing,
                             [](NotifieeConst& n) { n.onIsNondestructing(); });
}

Kiv::String8 HamImpl::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Entity::attributeString(id); });
}

HamImpl::NotifieeConst::~NotifieeConst() { HamImplBinding::observerGone(*this); }

void HamImpl::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) {
    HamImplBinding::notifierIs(*this, n);
}

void HamImpl::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    HamImplBinding::isRegisteredNotifieeIs(*this, registered);
}

void HamImpl::NotifieeConst::onAttribute(Kiv::AttributeId id) {
    switch (id) {
    case Kiv::Entity::AttrId::isNondestructing: onIsNondestructing(); break;
    case HamImpl::AttrId::size: onSize(); break;
    case HamImpl::AttrId::offset: onOffset(); break;
    case HamImpl::AttrId::hardwarePresent: onHardwarePresent(); break;
    case HamImpl::AttrId::hardwareInstanceId: onHardwareInstanceId(); break;
    case HamImpl::AttrId::readDriverParameterResult: onReadDriverParameterResult(); break;
    case HamImpl::AttrId::filename: onFilename(); break;
    case HamImpl::AttrId::kind: onKind(); break;
    case HamImpl::AttrId::testReadAllFs: onTestReadAllFs(); break;
    case HamImpl::AttrId::testReadAllFsCounter: onTestReadAllFsCounter(); break;
    default: Entity::NotifieeConst::onAttribute(id); break;
    }
}

HamImpl::Notifiee::~Notifiee() = default;

} // namespace Fru
