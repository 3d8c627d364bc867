// Hardware::Sb820::Sb820GpoImpl::_Type: the descriptor of the entity Sb820GpoImpl
// in the type registry.
//
// Made once, by Sb820GpoImpl::_fwkType() (the registration calls every accessor
// first), nondestructing, and kept for the life of the process. Its size,
// kind, constructor parameters and attributes are given by registerTypes,
// which reads them from Sb820GpoImpl's attribute table. The type's factories
// are overrides of Kiv::KivType here, so that the framework reaches them
// through any descriptor pointer.
//
// WARNING: described on the loading thread; only read afterwards.
//
//   Kiv::KivType* type = Sb820GpoImpl::_fwkType();
//   type->attribute("gpoHamImplPresentReactor")->id();
#pragma once

#include "gpo/Sb820GpoImpl.h"

#include <Kiv/KivType.h>

namespace Hardware::Sb820 {

class Sb820GpoImpl::_Type : public Kiv::KivType {
public:
    using Kiv::KivType::KivType;
    ~_Type() override;
};

} // namespace Hardware::Sb820
