// Hardware::FanController::FanConfigGroupId: the group a fan belongs to; fans of a group are driven alike.
// A value in 0..16; anything else is refused with Kiv::RangeException
// "FanConfigGroupId::value < FanConfigGroupId::min or > FanConfigGroupId::max not allowed".
// Compared, printed and streamed whole; usable as a Kiv::HashMap key (its
// hash is its number).
#pragma once

#include <Kiv/String8.h>
#include <Models/Export.h>

#include <compare>
#include <cstdint>
#include <iosfwd>

namespace Hardware::FanController {

class MODELS_EXPORT FanConfigGroupId {
public:
    static constexpr unsigned int min = 0;
    static constexpr unsigned int max = 16;

    constexpr FanConfigGroupId() = default;
    // Throws Kiv::RangeException when value > max.
    explicit FanConfigGroupId(unsigned int value);

    constexpr std::uint8_t value() const { return value_; }

    friend constexpr bool operator==(FanConfigGroupId const&, FanConfigGroupId const&) = default;
    friend constexpr std::strong_ordering operator<=>(FanConfigGroupId const&, FanConfigGroupId const&) = default;

private:
    std::uint8_t value_ = 0;
};

constexpr std::uint32_t hashOf(FanConfigGroupId id) { return id.value(); }

// The number in decimal: "7".
MODELS_EXPORT Kiv::String8 valueToStrep(FanConfigGroupId const& id);
MODELS_EXPORT std::ostream& operator<<(std::ostream& os, FanConfigGroupId const& id);

} // namespace Hardware::FanController
