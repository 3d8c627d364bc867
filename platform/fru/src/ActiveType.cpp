/*
 * Turns a number into an ActiveType and refuses values above activeInverted.
 */
#include <Fru/ActiveType.h>

#include <Kiv/Exception.h>

namespace Fru {

ActiveType ActiveTypeInstance(unsigned int value) {
    if (value > activeInverted) Kiv::throwRangeException("ActiveType");
    return static_cast<ActiveType>(value);
}

} // namespace Fru
