/*
 * Sets up a view on part of a base window and keeps the two in step. The constructor works out
 * which bytes can be served, hands them to HamImpl, and starts a follower for later changes of
 * presence.
 */
#include "OffsetHamImpl.h"

#include <Kiv/Exception.h>
#include <Kiv/Format.h>

#include <algorithm>

namespace Fru {

// Copies the base's hardwarePresent into the view. The view owns it and
// clears the back pointer before it goes, so a delivery still holding the
// follower after that reaches nothing.
class OffsetHamImpl::PresenceFollower final : public HamImpl::NotifieeConst {
public:
    explicit PresenceFollower(OffsetHamImpl* view) : view_(view) {}
    void viewGone() { view_ = nullptr; }
    void onHardwarePresent() override {
        if (view_ && hamImpl()) view_->hardwarePresentIs(hamImpl()->hardwarePresent());
    }

private:
    OffsetHamImpl* view_;
};

OffsetHamImpl::OffsetHamImpl(Kiv::Name name, Kiv::Ptr<HamImpl> base, std::uint32_t offset, std::uint32_t size)
    : HamImpl(std::move(name), nullptr, 0), base_(std::move(base)), offset_(offset) {
    std::uint32_t const baseSize = base_->size();
    // The comparison prevents unsigned wrap: offset 300 on a base of 256 bytes leaves 0.
    std::uint32_t const rest = offset_ < baseSize ? baseSize - offset_ : 0;
    windowSize_ = size ? size : rest;
    // With a base of 256, offset 240 and size 32, rest is 16 and 16 bytes are served; offset 20 is
    // then inside the window but refused as outside the base.
    std::uint32_t const served = std::min(windowSize_, rest);
    storageIs(base_->bytes() && served ? base_->bytes() + offset_ : nullptr, served);
    if (base_->bytesLost()) bytesLostIs();   // made on a base that has lost its bytes

    hardwarePresentIs(base_->hardwarePresent());
    follower_ = Kiv::Ptr<PresenceFollower>(new PresenceFollower(this));
    follower_->isWeakReferenceIs(true);   // the view already holds the base
    follower_->isRegisteredNotifieeIs(true);
    follower_->notifierIs(base_);
}

// The follower is detached in the body, while base_ still holds the base.
OffsetHamImpl::~OffsetHamImpl() {
    follower_->viewGone();
    follower_->isRegisteredNotifieeIs(false);
    follower_->notifierIs(nullptr);
}

void OffsetHamImpl::read8Indirect(std::uint32_t offset, std::uint8_t& value) const {
    if (offset >= size()) refused("read8", offset);
    // The sum cannot wrap, since the check keeps it below the base size seen at construction.
    base_->read8(offset_ + offset, value);
}

void OffsetHamImpl::write8Indirect(std::uint32_t offset, std::uint8_t value) {
    if (offset >= size()) refused("write8", offset);
    base_->write8(offset_ + offset, value);
}

Kiv::String8 OffsetHamImpl::lossCause() const {
    return Kiv::format("its base '%s' lost its bytes: %s", base_->name().charPtr(), base_->lossCause().charPtr());
}

void OffsetHamImpl::refused(char const* operation, std::uint32_t offset) const {
    // An offset within the configured window can only have run off the base, which the second text
    // reports.
    if (offset >= windowSize_) accessRefused(operation, offset, windowSize_);
    Kiv::throwRangeException(Kiv::format(
        "%s at offset %u of the register window '%s' is at offset %llu of its base '%s', outside its %u bytes",
        operation, offset, name().charPtr(), static_cast<unsigned long long>(offset_) + offset,
        base_->name().charPtr(), base_->size()));
}

} // namespace Fru
