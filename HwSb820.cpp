// The library's identity, so that the shared object always has a body.
#include "HwSb820"

namespace Hardware::Sb820 {

char const* libraryVersion() { return "1.0.0"; }

} // namespace Hardware::Sb820
