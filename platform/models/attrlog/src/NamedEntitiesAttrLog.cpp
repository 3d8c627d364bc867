/*
 * Registers with the attribute log how five named entity types are recreated and replicated. For
 * each type, namedEntitiesReplicable hands its KivType two function pointers: entityFromLog builds
 * an entity from the name read off the stream, and stateAdapterOf makes the adapter that writes an
 * entity out.
 */
#include <Models/NamedEntitiesAttrLog.h>

#include <Environment/Cooling/FanConfig.h>
#include <Environment/Cooling/FanStatus.h>
#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Hardware/Led/LedConfig.h>
#include <Kiv/Exception.h>
#include <Kiv/KivType.h>
#include <Kiv/NamedEntityKivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>

#include <mutex>

namespace Models {

namespace {

template <class E>
Kiv::Ptr<Kiv::Entity> entityFromLog(Kiv::KivType const*, Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    if (!input) Kiv::throwRangeException("null ValidPtr");
    return Kiv::Ptr<Kiv::Entity>(new E(Kiv::Name(input->nextString())));
}

template <class E>
Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> stateAdapterOf(Kiv::KivType const* type, Kiv::Ptr<Kiv::Entity> const& entity,
                                                          Kiv::NotifieeBitSet bits, unsigned int n,
                                                          Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                                          Kiv::PtrInterface* owner) {
    // The pointer form of dynamic_cast yields null for a null entity as well as for one that is
    // not an E, so both cases, like a missing output stream, end in a null adapter and not an
    // exception.
    if (!dynamic_cast<E*>(entity.ptr()) || !out) return nullptr;
    return Kiv::Ptr<Kiv::PtrInterface::NotifieeConst>(
        new Kiv::NamedEntityKivNboAttrLogSa(entity, type->qualifiedName(), bits, n, out, owner));
}

template <class E>
void replicable() {
    E::_fwkType()->attrLogMakersIs(&entityFromLog<E>, &stateAdapterOf<E>);
}

} // namespace

void namedEntitiesReplicable() {
    static std::once_flag once;
    // Callers may repeat or race: latecomers wait until the first run has finished. If a
    // registration throws, the flag stays unset and the next call runs the whole list again.
    std::call_once(once, [] {
        replicable<Hardware::Led::LedConfig>();
        replicable<Environment::Temperature::TempSensorConfig>();
        replicable<Environment::Temperature::TempSensorStatus>();
        replicable<Environment::Cooling::FanConfig>();
        replicable<Environment::Cooling::FanStatus>();
    });
}

} // namespace Models
