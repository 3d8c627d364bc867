// The four enumeration descriptors' factories.
#include "reflection/internal/DirectionType.h"
#include "reflection/internal/EnumGenericIf.h"
#include "reflection/internal/OperationalModeType.h"
#include "reflection/internal/PolarityType.h"
#include "reflection/internal/Sb820TempInputType.h"

#include <Kiv/TextForms.h>

namespace Hardware::Sb820 {

using Kiv::GenericIf;
using Kiv::Ptr;
using Kiv::String8;

// Both factories end in the same make, so an enumeration built from text behaves like one built
// from a value; the text form only converts first. E is pasted into class names, so it must be the
// bare enumeration name, without a namespace.
#define HWSB820_ENUM_FACTORIES(E)                                                                  \
    Ptr<GenericIf> E##__Type::genericIf(void const* value, bool isConst) const {                   \
        return E##_GenericIf_::make(value, isConst);                                               \
    }                                                                                              \
    Ptr<GenericIf> E##__Type::genericIfFromText(String8 const& text, bool isConst) const {         \
        return E##_GenericIf_::make(Kiv::strepToValue<E>(text), isConst);                          \
    }

// With Direction this defines Direction__Type::genericIf and Direction__Type::genericIfFromText,
// which go through Direction_GenericIf_.
HWSB820_ENUM_FACTORIES(Direction)
HWSB820_ENUM_FACTORIES(Polarity)
HWSB820_ENUM_FACTORIES(OperationalMode)
HWSB820_ENUM_FACTORIES(Sb820TempInput)

#undef HWSB820_ENUM_FACTORIES

} // namespace Hardware::Sb820
