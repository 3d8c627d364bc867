// The twelve descriptor accessors, the descriptors' destructors and
// factories, and fwkType() of every class type.
//
// Every accessor works alike: a descriptor already made is returned; else
// registerTypes runs (it calls every accessor, so on the first call the
// descriptor is made there) and, if the descriptor still does not exist (the
// registry was not ready), the accessor makes it itself. Making one: the
// descriptor class with the short name, no scope, the base's descriptor (from
// the base's own accessor) and no type flags; nondestructing; appended to the
// base's derived types.
#include "reflection/RegisterTypes.h"
#include "reflection/internal/DirectionType.h"
#include "reflection/internal/FanControllerType.h"
#include "reflection/internal/GpoHamImplPresentReactorType.h"
#include "reflection/internal/LedBlockType.h"
#include "reflection/internal/LedOffsetType.h"
#include "reflection/internal/OperationalModeType.h"
#include "reflection/internal/PolarityType.h"
#include "reflection/internal/Sb820ConfigType.h"
#include "reflection/internal/Sb820GpoImplType.h"
#include "reflection/internal/Sb820GpoType.h"
#include "reflection/internal/Sb820TempInputType.h"
#include "reflection/internal/Sb820TempSensorType.h"

#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>
#include <Hardware/FanController/ControllerConfig.h>
#include <Hardware/TempSensor/RemoteDiodeConfig.h>
#include <Kiv/Entity.h>
#include <Kiv/NotifieeConst.h>

namespace Hardware::Sb820 {
namespace {

using BaseAccessor = Kiv::KivType* (*)();

// The descriptor variables: plain pointers, constant-initialised, so that an
// accessor called during static initialisation of any unit finds them clear.
constinit Direction__Type* directionType = nullptr;
constinit Polarity__Type* polarityType = nullptr;
constinit Sb820Gpo::_Type* sb820GpoType = nullptr;
constinit GpoHamImplPresentReactor::_Type* reactorType = nullptr;
constinit Sb820GpoImpl::_Type* sb820GpoImplType = nullptr;
constinit LedOffset::_Type* ledOffsetType = nullptr;
constinit LedBlock::_Type* ledBlockType = nullptr;
constinit FanController::_Type* fanControllerType = nullptr;
constinit Sb820TempInput__Type* sb820TempInputType = nullptr;
constinit Sb820TempSensor::_Type* sb820TempSensorType = nullptr;
constinit OperationalMode__Type* operationalModeType = nullptr;
constinit Sb820Config::_Type* sb820ConfigType = nullptr;

template <class Descriptor>
KIV_LOAD_TIME Kiv::KivType* descriptor(Descriptor*& slot, char const* shortName, BaseAccessor baseAccessor) {
    if (slot) return slot;
    registerTypes();
    if (slot) return slot;
    Kiv::KivType* base = baseAccessor ? baseAccessor() : nullptr;
    slot = new Descriptor(shortName, nullptr, base, 0);
    slot->isNondestructingIs(true);   // never deleted: the count never reaches 0
    if (base) base->derivedTypeQEnq(slot);
    return slot;
}

KIV_LOAD_TIME Kiv::KivType* entityNotifieeConstType() { return Kiv::Entity::NotifieeConst::_fwkType(); }

} // namespace

KIV_LOAD_TIME Kiv::KivType* _fwkType_Direction() { return descriptor(directionType, "Direction", nullptr); }
KIV_LOAD_TIME Kiv::KivType* _fwkType_Polarity() { return descriptor(polarityType, "Polarity", nullptr); }
KIV_LOAD_TIME Kiv::KivType* _fwkType_Sb820TempInput() { return descriptor(sb820TempInputType, "Sb820TempInput", nullptr); }
KIV_LOAD_TIME Kiv::KivType* _fwkType_OperationalMode() { return descriptor(operationalModeType, "OperationalMode", nullptr); }

KIV_LOAD_TIME Kiv::KivType* Sb820Gpo::_fwkType() { return descriptor(sb820GpoType, "Sb820Gpo", &Fru::Gpo::_fwkType); }
KIV_LOAD_TIME Kiv::KivType* GpoHamImplPresentReactor::_fwkType() {
    return descriptor(reactorType, "GpoHamImplPresentReactor", &entityNotifieeConstType);
}
KIV_LOAD_TIME Kiv::KivType* Sb820GpoImpl::_fwkType() {
    return descriptor(sb820GpoImplType, "Sb820GpoImpl", &Fru::GpoImpl::_fwkType);
}
KIV_LOAD_TIME Kiv::KivType* LedOffset::_fwkType() { return descriptor(ledOffsetType, "LedOffset", nullptr); }
KIV_LOAD_TIME Kiv::KivType* LedBlock::_fwkType() { return descriptor(ledBlockType, "LedBlock", &Kiv::Entity::_fwkType); }
KIV_LOAD_TIME Kiv::KivType* FanController::_fwkType() {
    return descriptor(fanControllerType, "FanController", &::Hardware::FanController::ControllerConfig::_fwkType);
}
KIV_LOAD_TIME Kiv::KivType* Sb820TempSensor::_fwkType() {
    return descriptor(sb820TempSensorType, "Sb820TempSensor", &Hardware::TempSensor::RemoteDiodeConfig::_fwkType);
}
KIV_LOAD_TIME Kiv::KivType* Sb820Config::_fwkType() { return descriptor(sb820ConfigType, "Sb820Config", &Kiv::Entity::_fwkType); }

Kiv::KivType const* Sb820Gpo::fwkType() const { return _fwkType(); }
Kiv::KivType const* GpoHamImplPresentReactor::fwkType() const { return _fwkType(); }
Kiv::KivType const* Sb820GpoImpl::fwkType() const { return _fwkType(); }
Kiv::KivType const* LedOffset::fwkType() const { return _fwkType(); }
Kiv::KivType const* LedBlock::fwkType() const { return _fwkType(); }
Kiv::KivType const* FanController::fwkType() const { return _fwkType(); }
Kiv::KivType const* Sb820TempSensor::fwkType() const { return _fwkType(); }
Kiv::KivType const* Sb820Config::fwkType() const { return _fwkType(); }

Direction__Type::~Direction__Type() = default;
Polarity__Type::~Polarity__Type() = default;
Sb820Gpo::_Type::~_Type() = default;
GpoHamImplPresentReactor::_Type::~_Type() = default;
Sb820GpoImpl::_Type::~_Type() = default;
LedOffset::_Type::~_Type() = default;
LedBlock::_Type::~_Type() = default;
FanController::_Type::~_Type() = default;
Sb820TempInput__Type::~Sb820TempInput__Type() = default;
Sb820TempSensor::_Type::~_Type() = default;
OperationalMode__Type::~OperationalMode__Type() = default;
Sb820Config::_Type::~_Type() = default;

Kiv::Ptr<Kiv::Entity> Sb820Config::_Type::newEntity(Kiv::Name const& name) {
    return sb820ConfigFactory(name);
}

} // namespace Hardware::Sb820
