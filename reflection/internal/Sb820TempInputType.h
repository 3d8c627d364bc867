// Hardware::Sb820::Sb820TempInput__Type: the descriptor of the enumeration Sb820TempInput
// in the type registry.
//
// Made once, by _fwkType_Sb820TempInput() (the registration calls every accessor
// first), nondestructing, and kept for the life of the process. Its size,
// kind, constructor parameters and attributes are given by registerTypes,
// which reads them from Sb820TempInput's attribute table. The type's factories
// are overrides of Kiv::KivType here, so that the framework reaches them
// through any descriptor pointer.
//
// WARNING: described on the loading thread; only read afterwards.
//
//   Kiv::KivType* type = Hardware::Sb820::_fwkType_Sb820TempInput();
//   type->attribute("temp0")->id();
#pragma once

#include "values/Sb820TempInput.h"

#include <Kiv/KivType.h>

namespace Hardware::Sb820 {

class Sb820TempInput__Type : public Kiv::KivType {
public:
    using Kiv::KivType::KivType;
    ~Sb820TempInput__Type() override;
};

} // namespace Hardware::Sb820
