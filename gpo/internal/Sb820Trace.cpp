#include "gpo/internal/Sb820Trace.h"

namespace Hardware::Sb820::internal {
namespace {

std::uint64_t compositions = 0;

} // namespace

std::uint64_t traceCompositionCount() { return compositions; }
void traceCompositionCounted() { ++compositions; }

} // namespace Hardware::Sb820::internal
