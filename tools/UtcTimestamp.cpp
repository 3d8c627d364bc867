/*
 * Formats a system clock time as UTC text: strftime writes the whole seconds, then the microsecond
 * remainder is appended behind them.
 */
#include "UtcTimestamp.h"

#include <cstdio>
#include <ctime>

namespace Sb820Tools {

std::string utcTimestamp(std::chrono::system_clock::time_point at) {
    auto const micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    std::time_t const seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[48];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Zero padding keeps each digit's place: 1000042 microseconds end in "01.000042Z".
    std::snprintf(text + n, sizeof text - n, ".%06lldZ", static_cast<long long>(micros % 1000000));
    return text;
}

} // namespace Sb820Tools
