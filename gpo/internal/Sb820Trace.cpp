/*
 * Keeps the trace facility's handle and a counter that traceComposed raises before each text is
 * composed.
 */
#include "gpo/internal/Sb820Trace.h"

namespace Hardware::Sb820::internal {
namespace {

std::uint64_t compositions = 0;

} // namespace

Kiv::TraceHandle sb820HwTrace("Sb820Hw", false);

std::uint64_t traceCompositionCount() { return compositions; }
void traceCompositionCounted() { ++compositions; }

} // namespace Hardware::Sb820::internal
