// The library's identity, so that the shared object always has a body.
#include "HwSb820"

// The build gives the project version (CMakeLists.txt, project()).
#ifndef HWSB820_VERSION
#error "HWSB820_VERSION is set by the build"
#endif

namespace Hardware::Sb820 {

char const* libraryVersion() { return HWSB820_VERSION; }

} // namespace Hardware::Sb820
