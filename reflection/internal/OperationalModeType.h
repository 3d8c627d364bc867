// Hardware::Sb820::OperationalMode__Type: the descriptor of the enumeration OperationalMode
// in the type registry.
//
// Made once, by _fwkType_OperationalMode() (the registration calls every accessor
// first), nondestructing, and kept for the life of the process. Its size,
// kind, constructor parameters and attributes are given by registerTypes,
// which reads them from OperationalMode's attribute table. The type's factories
// are overrides of Kiv::KivType here, so that the framework reaches them
// through any descriptor pointer.
//
// WARNING: described on the loading thread; only read afterwards.
//
//   Kiv::KivType* type = Hardware::Sb820::_fwkType_OperationalMode();
//   type->attribute("diagsMode")->id();
#pragma once

#include "values/OperationalMode.h"

#include <Kiv/KivType.h>

namespace Hardware::Sb820 {

class OperationalMode__Type : public Kiv::KivType {
public:
    using Kiv::KivType::KivType;
    ~OperationalMode__Type() override;
};

} // namespace Hardware::Sb820
