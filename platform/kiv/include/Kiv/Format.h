// Kiv::format: printf-style formatting into a String8.
#pragma once

#include <Kiv/Export.h>
#include <Kiv/String8.h>

namespace Kiv {

KIV_EXPORT String8 format(char const* pattern, ...) __attribute__((format(printf, 1, 2)));

} // namespace Kiv
