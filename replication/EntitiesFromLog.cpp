// The descriptors' factories for the receiving side: each makes an entity
// of its type from the constructor arguments that come next on an incoming
// attribute log, in constructor order (the layout the creation records
// write). An enumeration number out of range is refused with the range
// exception here: a new orphan is never made with a value this library
// cannot name. Entity references resolve through the stream's tables and
// must be of the parameter's type.
//
// The descriptors also give an entity of their type its state adapter on a
// stream (stateAdapterIs): the entity's own, made when it has none.
#include "reflection/internal/FanControllerType.h"
#include "reflection/internal/LedBlockType.h"
#include "reflection/internal/Sb820ConfigType.h"
#include "reflection/internal/Sb820GpoType.h"
#include "reflection/internal/Sb820TempSensorType.h"

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/Ham.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>
#include <Kiv/Exception.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>

namespace Hardware::Sb820 {

namespace {

Kiv::Ptr<Kiv::Entity> validEntity(Kiv::Ptr<Kiv::Entity> e) {
    if (!e) Kiv::throwRangeException("null ValidPtr");
    return e;
}

Kiv::NboAttrLog::In& inputOf(Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    if (!input) Kiv::throwRangeException("null ValidPtr");
    return *input;
}

} // namespace

Kiv::Ptr<Kiv::Entity> Sb820Config::_Type::newEntity(Kiv::Ptr<Kiv::NboAttrLog::In> const& input, Kiv::NotifieeBitSet,
                                                    unsigned int, Kiv::PtrInterface*) {
    Kiv::NboAttrLog::In& in = inputOf(input);
    return validEntity(Kiv::Ptr<Kiv::Entity>(new Sb820Config(Kiv::Name(in.nextString()))));
}

Kiv::Ptr<Kiv::Entity> FanController::_Type::newEntity(Kiv::Ptr<Kiv::NboAttrLog::In> const& input, Kiv::NotifieeBitSet,
                                                      unsigned int, Kiv::PtrInterface*) {
    Kiv::NboAttrLog::In& in = inputOf(input);
    return validEntity(Kiv::Ptr<Kiv::Entity>(new FanController(Kiv::Name(in.nextString()))));
}

Kiv::Ptr<Kiv::Entity> LedBlock::_Type::newEntity(Kiv::Ptr<Kiv::NboAttrLog::In> const& input, Kiv::NotifieeBitSet,
                                                 unsigned int, Kiv::PtrInterface*) {
    Kiv::NboAttrLog::In& in = inputOf(input);
    Kiv::Name name(in.nextString());
    unsigned int const red = in.nextU32();
    unsigned int const green = in.nextU32();
    auto ledConfig = in.nextEntity<Hardware::Led::LedConfig>();
    return validEntity(Kiv::Ptr<Kiv::Entity>(new LedBlock(name, red, green, ledConfig)));
}

Kiv::Ptr<Kiv::Entity> Sb820Gpo::_Type::newEntity(Kiv::Ptr<Kiv::NboAttrLog::In> const& input, Kiv::NotifieeBitSet,
                                                 unsigned int, Kiv::PtrInterface*) {
    Kiv::NboAttrLog::In& in = inputOf(input);
    Kiv::Name name(in.nextString());
    Direction const direction = DirectionInstance(in.nextU32());
    auto ham = in.nextEntity<Fru::Ham>();
    unsigned int const offset = in.nextU32();
    Polarity const polarity = PolarityInstance(in.nextU32());
    return validEntity(Kiv::Ptr<Kiv::Entity>(new Sb820Gpo(name, direction, ham, offset, polarity)));
}

Kiv::Ptr<Kiv::Entity> Sb820TempSensor::_Type::newEntity(Kiv::Ptr<Kiv::NboAttrLog::In> const& input, Kiv::NotifieeBitSet,
                                                        unsigned int, Kiv::PtrInterface*) {
    Kiv::NboAttrLog::In& in = inputOf(input);
    Hardware::SensorId const localId(in.nextU8());
    Hardware::SensorId const globalId(in.nextU8());
    auto config = in.nextEntity<Environment::Temperature::TempSensorConfig>();
    auto status = in.nextEntity<Environment::Temperature::TempSensorStatus>();
    Sb820TempInput const tempInput = Sb820TempInputInstance(in.nextU32());
    return validEntity(Kiv::Ptr<Kiv::Entity>(new Sb820TempSensor(localId, globalId, config, status, tempInput)));
}

namespace {

// The entity's own adapter on `output`, as a plain notifiee for the registry.
template <class E>
Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> ownStateAdapter(Kiv::Ptr<Kiv::Entity> const& entity, Kiv::NotifieeBitSet bits,
                                                           unsigned int number,
                                                           Kiv::Ptr<Kiv::NboAttrLog::Out> const& output,
                                                           Kiv::PtrInterface* channelOwner) {
    E* typed = dynamic_cast<E*>(entity.ptr());
    if (!typed) return nullptr;
    return Kiv::Ptr<Kiv::PtrInterface::NotifieeConst>(typed->kivNboAttrLogSaIs(bits, number, output, channelOwner).ptr());
}

} // namespace

#define HWSB820_OWN_STATE_ADAPTER(Type)                                                                        \
    Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> Type::_Type::stateAdapterIs(                                    \
        Kiv::Ptr<Kiv::Entity> const& entity, Kiv::NotifieeBitSet bits, unsigned int number,                    \
        Kiv::Ptr<Kiv::NboAttrLog::Out> const& output, Kiv::PtrInterface* channelOwner) const {                 \
        return ownStateAdapter<Type>(entity, bits, number, output, channelOwner);                              \
    }
HWSB820_OWN_STATE_ADAPTER(Sb820Config)
HWSB820_OWN_STATE_ADAPTER(FanController)
HWSB820_OWN_STATE_ADAPTER(LedBlock)
HWSB820_OWN_STATE_ADAPTER(Sb820Gpo)
HWSB820_OWN_STATE_ADAPTER(Sb820TempSensor)
#undef HWSB820_OWN_STATE_ADAPTER

} // namespace Hardware::Sb820
