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
// until the library is unloaded. Inline so that the test on every driver
// access costs no call; each shared object that traces has its own.
inline Kiv::TraceHandle& sb820HwTrace() {
    static Kiv::TraceHandle handle("Sb820Hw", false);
    return handle;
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
    bool const enabled = sb820HwTrace().enabled(sb820HwLevel);
    if (!enabled && !Kiv::coverageStream_) [[likely]]
        return;
    traceComposed(enabled, line, operation, compose);
}

} // namespace Hardware::Sb820::internal
