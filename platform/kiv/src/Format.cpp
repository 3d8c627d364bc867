/*
 * Formats printf-style text in two passes, the first only measuring the length.
 */
#include <Kiv/Format.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Kiv {

String8 format(char const* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    // The measuring pass uses up args, so the second needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, pattern, again);
    va_end(again);
    return String8(std::move(out));
}

} // namespace Kiv
