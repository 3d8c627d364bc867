// Hardware::FanController::FanId: the number of one fan of a fan controller.
// A value in 0..32; anything else is refused with Kiv::RangeException
// "FanId::value < FanId::min or > FanId::max not allowed".
// Compared, printed and streamed whole; usable as a Kiv::HashMap key (its
// hash is its number).
#pragma once

#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>
#include <Models/Export.h>

#include <compare>
#include <cstdint>
#include <iosfwd>

namespace Hardware::FanController {

class MODELS_EXPORT FanId {
public:
    static constexpr unsigned int min = 0;
    static constexpr unsigned int max = 32;

    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    constexpr FanId() = default;
    // Throws Kiv::RangeException when value > max.
    explicit FanId(unsigned int value);

    constexpr std::uint8_t value() const { return value_; }

    friend constexpr bool operator==(FanId const&, FanId const&) = default;
    friend constexpr std::strong_ordering operator<=>(FanId const&, FanId const&) = default;

private:
    std::uint8_t value_ = 0;
};

constexpr std::uint32_t hashOf(FanId id) { return id.value(); }

// The number in decimal: "7".
MODELS_EXPORT Kiv::String8 valueToStrep(FanId const& id);
MODELS_EXPORT std::ostream& operator<<(std::ostream& os, FanId const& id);

} // namespace Hardware::FanController
