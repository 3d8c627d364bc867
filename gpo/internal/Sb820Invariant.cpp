/*
 * Turns a failed consistency check into the framework's internal exception, raised under the
 * source name "HwSb820".
 */
#include "gpo/internal/Sb820Invariant.h"

#include <Kiv/Exception.h>

namespace Hardware::Sb820::internal {

void invariantFailed(char const* condition, unsigned int line, char const* function) {
    Kiv::throwInternalException(condition, "HwSb820", line, function);
}

} // namespace Hardware::Sb820::internal
