// Hardware::Sb820::GpoHamImplPresentReactor::_Type: the descriptor of the reactor GpoHamImplPresentReactor
// in the type registry.
//
// Made once, by GpoHamImplPresentReactor::_fwkType() (the registration calls every accessor
// first), nondestructing, and kept for the life of the process. Its size,
// kind, constructor parameters and attributes are given by registerTypes,
// which reads them from GpoHamImplPresentReactor's attribute table. The type's factories
// are overrides of Kiv::KivType here, so that the framework reaches them
// through any descriptor pointer.
//
// WARNING: described on the loading thread; only read afterwards.
//
//   Kiv::KivType* type = GpoHamImplPresentReactor::_fwkType();
//   type->attribute("gpoImpl")->id();
#pragma once

#include "gpo/GpoHamImplPresentReactor.h"

#include <Kiv/KivType.h>

namespace Hardware::Sb820 {

class GpoHamImplPresentReactor::_Type : public Kiv::KivType {
public:
    using Kiv::KivType::KivType;
    ~_Type() override;
};

} // namespace Hardware::Sb820
