// Hardware::SensorId: the number of a temperature sensor, local to its chip
// or global to the system. One byte; compared, printed and streamed whole.
#pragma once

#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>
#include <Models/Export.h>

#include <cstdint>
#include <iosfwd>

namespace Hardware {

class MODELS_EXPORT SensorId {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    constexpr SensorId() = default;
    constexpr explicit SensorId(std::uint8_t value) : value_(value) {}

    constexpr std::uint8_t value() const { return value_; }

    friend constexpr bool operator==(SensorId const&, SensorId const&) = default;

private:
    std::uint8_t value_ = 0;
};

// The number in decimal: "3".
MODELS_EXPORT Kiv::String8 valueToStrep(SensorId const& id);
MODELS_EXPORT std::ostream& operator<<(std::ostream& os, SensorId const& id);

} // namespace Hardware
