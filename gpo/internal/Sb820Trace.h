// Hardware::Sb820::internal::trace: the library's trace lines on facility
// "Sb820Hw" at level 9 (internal; not installed).
//
// The text is composed (in a string stream, by the caller's lambda) only
// when the facility has level 9 enabled or Kiv::coverageStream_ is set, and
// is then handed to Kiv::traceHelper with the context "<unknown>", the
// enabled flag, the source "HwSb820", the line and the operation's name.
// When neither holds, tracing costs one test of the two together.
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

// The facility's handle, at namespace scope so that reaching it costs no
// guard test: made when the library is loaded (default off) and kept until
// it is unloaded. Kiv::TraceHandle registers itself with the framework's
// settings when made, so it cannot be constant-initialised; before it is
// made its level reads 0 (off), as zero-initialised storage.
extern Kiv::TraceHandle sb820HwTrace;

// Whether a line of the facility is to be composed: level 9 enabled or a
// coverage stream set, as one test.
inline bool tracing() {
    return (sb820HwTrace.level() >= sb820HwLevel) | (Kiv::coverageStream_ != nullptr);
}

// How many trace texts the library has composed: lets tests prove that
// nothing is composed when tracing is off.
HWSB820_EXPORT std::uint64_t traceCompositionCount();
void traceCompositionCounted();

// Composes and hands over one line; kept out of the callers' fast path.
template <class Compose>
[[gnu::noinline, gnu::cold]] void traceComposed(bool enabled, unsigned int line, char const* operation,
                                                 Compose& compose) {
    traceCompositionCounted();
    std::ostringstream text;
    compose(static_cast<std::ostream&>(text));
    Kiv::traceHelper("<unknown>", sb820HwLevel, enabled, "HwSb820", line, operation, text.view());
}

template <class Compose>
inline void trace(unsigned int line, char const* operation, Compose&& compose) {
    if (!tracing()) [[likely]]
        return;
    traceComposed(sb820HwTrace.enabled(sb820HwLevel), line, operation, compose);
}

} // namespace Hardware::Sb820::internal
