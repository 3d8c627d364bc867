// The library's identity, so that the shared object always has a body.
#include "HwSb820"

namespace Hardware::Sb820 {

char const* libraryVersion() { return HWSB820_VERSION_STRING; }

} // namespace Hardware::Sb820
