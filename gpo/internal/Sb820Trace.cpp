#include "gpo/internal/Sb820Trace.h"

namespace Hardware::Sb820::internal {
namespace {

std::uint64_t compositions = 0;

} // namespace

Kiv::TraceHandle& sb820HwTrace() {
    static Kiv::TraceHandle handle("Sb820Hw", false);
    return handle;
}

std::uint64_t traceCompositionCount() { return compositions; }
void traceCompositionCounted() { ++compositions; }

} // namespace Hardware::Sb820::internal
