// Hardware::Sb820::FanController::_Type: the descriptor of the entity FanController
// in the type registry.
//
// Made once, by FanController::_fwkType() (the registration calls every accessor
// first), nondestructing, and kept for the life of the process. Its size,
// kind, constructor parameters and attributes are given by registerTypes,
// which reads them from FanController's attribute table. The type's factories
// are overrides of Kiv::KivType here, so that the framework reaches them
// through any descriptor pointer.
//
// WARNING: described on the loading thread; only read afterwards.
//
//   Kiv::KivType* type = FanController::_fwkType();
//   type->attribute("ham")->id();
#pragma once

#include "entities/FanController.h"

#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

namespace Hardware::Sb820 {

class FanController::_Type : public Kiv::KivType {
public:
    using Kiv::KivType::KivType;
    ~_Type() override;

    // Generic interfaces (reflection/<type>GenericIf.cpp).
    using Kiv::KivType::genericIf;
    Kiv::Ptr<Kiv::GenericIf> genericIf_(Kiv::PtrInterface* object, bool isConst) const override;
    Kiv::Ptr<Kiv::GenericIf> genericIfFromText(Kiv::String8 const& text, bool isConst) const override;
    using Kiv::KivType::newEntity;
    // An entity made from the constructor arguments next on an incoming
    // attribute log (defined in replication/, beside the readers).
    Kiv::Ptr<Kiv::Entity> newEntity(Kiv::Ptr<Kiv::NboAttrLog::In> const& input, Kiv::NotifieeBitSet bits,
                                    unsigned int number, Kiv::PtrInterface* channelOwner) override;
    // Entities of this type replicate (defined in replication/): the state
    // adapter is the entity's own (kivNboAttrLogSaIs).
    bool isReplicable() const override { return true; }
    Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> stateAdapterIs(Kiv::Ptr<Kiv::Entity> const& entity,
                                                              Kiv::NotifieeBitSet bits, unsigned int number,
                                                              Kiv::Ptr<Kiv::NboAttrLog::Out> const& output,
                                                              Kiv::PtrInterface* channelOwner) const override;
};

} // namespace Hardware::Sb820
