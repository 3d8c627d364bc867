// Hardware::Sb820::LedOffset::_Type: the descriptor of the value type LedOffset
// in the type registry.
//
// Made once, by LedOffset::_fwkType() (the registration calls every accessor
// first), nondestructing, and kept for the life of the process. Its size,
// kind, constructor parameters and attributes are given by registerTypes,
// which reads them from LedOffset's attribute table. The type's factories
// are overrides of Kiv::KivType here, so that the framework reaches them
// through any descriptor pointer.
//
// WARNING: described on the loading thread; only read afterwards.
//
//   Kiv::KivType* type = LedOffset::_fwkType();
//   type->attribute("invalid")->id();
#pragma once

#include "values/LedOffset.h"

#include <Kiv/KivType.h>

namespace Hardware::Sb820 {

class LedOffset::_Type : public Kiv::KivType {
public:
    using Kiv::KivType::KivType;
    ~_Type() override;
};

} // namespace Hardware::Sb820
