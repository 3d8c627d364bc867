// Hardware::Sb820::internal::trace: the library's trace lines on facility
// "Sb820Hw" at level 9 (internal; not installed).
//
// The text is composed (in a string stream, by the caller's lambda) only
// when the facility has level 9 enabled or Kiv::coverageStream_ is set, and
// is then handed to Kiv::traceHelper with the context "<unknown>", the
// enabled flag, the source "HwSb820", the line and the operation's name.
// When neither holds, tracing costs one level test and one pointer test.
//
//   internal::trace(46, "doSet", [&](std::ostream& os) { os << "setting " << name() << " to active"; });
#pragma once

#include "values/Export.h"

#include <Kiv/Trace.h>

#include <cstdint>
#include <ostream>
#include <sstream>

namespace Hardware::Sb820::internal {

inline constexpr unsigned int sb820HwLevel = 9;

// The facility's handle, made once on first use (default off) and kept
// until the library is unloaded.
Kiv::TraceHandle& sb820HwTrace();

// How many trace texts the library has composed: lets tests prove that
// nothing is composed when tracing is off.
HWSB820_EXPORT std::uint64_t traceCompositionCount();
void traceCompositionCounted();

template <class Compose>
void trace(unsigned int line, char const* operation, Compose&& compose) {
    bool const enabled = sb820HwTrace().enabled(sb820HwLevel);
    if (!enabled && !Kiv::coverageStream_) return;
    traceCompositionCounted();
    std::ostringstream text;
    compose(static_cast<std::ostream&>(text));
    Kiv::traceHelper("<unknown>", sb820HwLevel, enabled, "HwSb820", line, operation, text.view());
}

} // namespace Hardware::Sb820::internal
