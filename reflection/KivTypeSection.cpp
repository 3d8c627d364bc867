// The .kiv.type section of libHwSb820: the qualified names of the library's
// types (internal/RegisteredTypes.h), for tools that read the shared object.
#include "reflection/internal/RegisteredTypes.h"

namespace Hardware::Sb820::internal {
namespace {

constexpr auto sectionBytes = typeSectionBytes();

} // namespace

// AddressSanitizer pads instrumented globals with red zones, which would
// grow the section; this one is never accessed, so it is left out.
#if defined(__clang__)
#define HWSB820_UNPADDED [[clang::no_sanitize("address")]]
#else
#define HWSB820_UNPADDED
#endif

// Writable (not const) so that the section is allocated and writable, as
// tools expect; `used` keeps the linker from dropping it.
[[gnu::section(".kiv.type"), gnu::aligned(typeSectionAlignment), gnu::used]] HWSB820_UNPADDED
std::array<char, typeSection.size> kivTypeSection = sectionBytes;

} // namespace Hardware::Sb820::internal
