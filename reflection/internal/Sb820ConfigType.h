// Hardware::Sb820::Sb820Config::_Type: the descriptor of the entity Sb820Config
// in the type registry.
//
// Made once, by Sb820Config::_fwkType() (the registration calls every accessor
// first), nondestructing, and kept for the life of the process. Its size,
// kind, constructor parameters and attributes are given by registerTypes,
// which reads them from Sb820Config's attribute table. The type's factories
// are overrides of Kiv::KivType here, so that the framework reaches them
// through any descriptor pointer.
//
// WARNING: described on the loading thread; only read afterwards.
//
//   Kiv::KivType* type = Sb820Config::_fwkType();
//   type->attribute("gpo")->id();
#pragma once

#include "entities/Sb820Config.h"

#include <Kiv/Entity.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

namespace Hardware::Sb820 {

class Sb820Config::_Type : public Kiv::KivType {
public:
    using Kiv::KivType::KivType;
    ~_Type() override;

    using Kiv::KivType::newEntity;
    // A new configuration with that name, held by nobody yet (sb820ConfigFactory).
    Kiv::Ptr<Kiv::Entity> newEntity(Kiv::Name const& name) override;

    // Generic interfaces (reflection/<type>GenericIf.cpp).
    using Kiv::KivType::genericIf;
    Kiv::Ptr<Kiv::GenericIf> genericIf_(Kiv::PtrInterface* object, bool isConst) const override;
    Kiv::Ptr<Kiv::GenericIf> genericIfFromText(Kiv::String8 const& text, bool isConst) const override;
    Kiv::Ptr<Kiv::GenericIf> genericIf(Kiv::GenericIf const* arguments, bool isConst) const override;
    // A configuration made from the name next on an incoming attribute log
    // (defined in replication/, beside the readers).
    Kiv::Ptr<Kiv::Entity> newEntity(Kiv::Ptr<Kiv::NboAttrLog::In> const& input, Kiv::NotifieeBitSet bits,
                                    unsigned int number, Kiv::PtrInterface* channelOwner) override;
    // Entities of this type replicate (defined in replication/): the state
    // adapter is the entity's own (kivNboAttrLogSaIs).
    bool isReplicable() const override { return true; }
    Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> stateAdapterIs(Kiv::Ptr<Kiv::Entity> const& entity,
                                                              Kiv::NotifieeBitSet bits, unsigned int number,
                                                              Kiv::Ptr<Kiv::NboAttrLog::Out> const& output,
                                                              Kiv::PtrInterface* channelOwner) const override;
    // A child of a configuration (ham, a gpo, ledBlock or tempSensor member,
    // fanController) gets its adapter from the configuration's adapter on
    // `output` (defined in replication/).
    Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> childAttrLogIs(Kiv::KivAttr const* attribute,
                                                              Kiv::Ptr<Kiv::Entity> const& child,
                                                              Kiv::Ptr<Kiv::NboAttrLog::Out> const& output) override;
};

} // namespace Hardware::Sb820
