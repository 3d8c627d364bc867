// Text forms and range checks of the small model values.
#include <Hardware/FanController/FanConfigGroupId.h>
#include <Hardware/FanController/FanId.h>
#include <Hardware/SensorId.h>
#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>
#include <Units/Celsius.h>

#include <charconv>
#include <ostream>

namespace Units {

// std::to_chars without a format gives the shortest digits that read back as the same double,
// whatever the locale: 21.5 becomes "21.5". It writes no terminator, so the length comes from the
// end pointer.
Kiv::String8 valueToStrep(Celsius const& value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value.value());
    (void)ec;   // 32 bytes always hold the shortest form of a double
    return Kiv::String8(text, static_cast<std::size_t>(end - text));
}
std::ostream& operator<<(std::ostream& os, Celsius const& value) { return os << valueToStrep(value); }

} // namespace Units

namespace Hardware {

Kiv::String8 valueToStrep(SensorId const& id) { return Kiv::valueToStrep(static_cast<unsigned long long>(id.value())); }
std::ostream& operator<<(std::ostream& os, SensorId const& id) { return os << valueToStrep(id); }

} // namespace Hardware

namespace Hardware::FanController {

// The check reads the full argument, not the stored byte: 256 would narrow to 0 but is still
// compared as 256. A negative int arrives as a huge unsigned number, so the upper bound covers it
// too.
FanId::FanId(unsigned int value) : value_(static_cast<std::uint8_t>(value)) {
    if (value > max) Kiv::throwRangeException("FanId::value < FanId::min or > FanId::max not allowed");
}
// The number is kept in a std::uint8_t, which a stream would print as a character; widening it
// first makes fan 3 read "3".
Kiv::String8 valueToStrep(FanId const& id) { return Kiv::valueToStrep(static_cast<unsigned long long>(id.value())); }
std::ostream& operator<<(std::ostream& os, FanId const& id) { return os << valueToStrep(id); }

FanConfigGroupId::FanConfigGroupId(unsigned int value) : value_(static_cast<std::uint8_t>(value)) {
    if (value > max)
        Kiv::throwRangeException("FanConfigGroupId::value < FanConfigGroupId::min or > FanConfigGroupId::max not allowed");
}
Kiv::String8 valueToStrep(FanConfigGroupId const& id) {
    return Kiv::valueToStrep(static_cast<unsigned long long>(id.value()));
}
std::ostream& operator<<(std::ostream& os, FanConfigGroupId const& id) { return os << valueToStrep(id); }

} // namespace Hardware::FanController
