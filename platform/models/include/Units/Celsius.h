// Units::Celsius: a temperature in degrees Celsius.
// A plain value: compared, printed and streamed whole.
#pragma once

#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>
#include <Models/Export.h>

#include <iosfwd>

namespace Units {

class MODELS_EXPORT Celsius {
public:
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    constexpr Celsius() = default;
    constexpr explicit Celsius(double degrees) : degrees_(degrees) {}

    constexpr double value() const { return degrees_; }

    friend constexpr bool operator==(Celsius const&, Celsius const&) = default;

private:
    double degrees_ = 0.0;
};

// The shortest decimal text that reads back as the same number: "21.5".
MODELS_EXPORT Kiv::String8 valueToStrep(Celsius const& value);
MODELS_EXPORT std::ostream& operator<<(std::ostream& os, Celsius const& value);

} // namespace Units
