// Fru::OffsetHamImpl: the implementation a window made on a base window
// serves (internal; made and cached by Fru::Ham).
//
// Byte i is the base's byte at offset + i. The window covers `size` bytes,
// or the rest of the base when size is 0; an access is served only when it
// lies inside this window and inside the base, and is refused otherwise
// with a text saying which of the two it left. When the base's bytes are
// directly addressable the view addresses them itself (its bytes() is the
// base's plus offset), so an access costs one check and one volatile
// access; otherwise it forwards each access to the base's read8 and write8.
//
// hardwarePresent follows the base's, and so does the loss of the bytes
// (a truncated file under a FileHamImpl base): once the base has lost them,
// every access through the view is refused, naming the view and its base.
//
// Ownership: holds a counted reference to the base implementation, which
// keeps the addressed bytes in place for the life of the view.
#pragma once

#include <Fru/HamImpl.h>

#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstdint>

namespace Fru {

class OffsetHamImpl final : public HamImpl {
public:
    OffsetHamImpl(Kiv::Name name, Kiv::Ptr<HamImpl> base, std::uint32_t offset, std::uint32_t size);
    ~OffsetHamImpl() override;

    HamImpl const* base() const { return base_.ptr(); }
    Kiv::String8 lossCause() const override;

protected:
    // Refuses an access outside this window or its base; forwards one inside
    // both to a base whose bytes are not addressable.
    void read8Indirect(std::uint32_t offset, std::uint8_t& value) const override;
    void write8Indirect(std::uint32_t offset, std::uint8_t value) override;
    bool bytesTaken() const override { return base_->bytesLost(); }

private:
    class PresenceFollower;

    [[noreturn]] void refused(char const* operation, std::uint32_t offset) const;

    Kiv::Ptr<HamImpl> base_;
    std::uint32_t offset_;
    std::uint32_t windowSize_;   // as configured (size 0 resolved against the base)
    Kiv::Ptr<PresenceFollower> follower_;
};

} // namespace Fru
