/*
 * Connects one temperature sensor to its attribute-log stream. The entity's accessors hand their
 * work to the shared stateAdapter helpers, and the state adapter's constructor binds the notifiee
 * that later receives the entity's changes. Each handler passes its change to the base's handler
 * of the same name, while doSerializeOrphan writes the creation record straight from the entity's
 * current values.
 */
#include "replication/Sb820TempSensorKivNboAttrLogSa.h"

#include "replication/internal/KivNboAttrLogSaSupport.h"

#include <Models/NboAttrLogValues.h>

namespace Hardware::Sb820 {

namespace rep = replication;
using Sa = Sb820TempSensor::KivNboAttrLogSa;
using Adapter = Sa::KivNboAttrLogSaAdapter_;

// ---- entity side

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820TempSensor::kivNboAttrLogSa(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const {
    // Casting const away picks the non-const overload below; a plain call would come back to this
    // function endlessly.
    return const_cast<Sb820TempSensor*>(this)->kivNboAttrLogSa(out);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820TempSensor::kivNboAttrLogSa(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>(rep::stateAdapterOf(*this, out.ptr()));
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820TempSensor::kivNboAttrLogSaForMsgChannel(
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const {
    return rep::stateAdapterForMsgChannel(*this, sa.ptr());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820TempSensor::kivNboAttrLogSaIs(
    Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
    Kiv::PtrInterface* channelOwner) {
    // The helper cannot deduce Sa from these arguments, hence the explicit template argument.
    return rep::stateAdapterIs<Sa>(*this, bits, n, out, channelOwner);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820TempSensor::kivNboAttrLogSaDel(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return rep::stateAdapterDel(*this, out);
}

// ---- lifecycle

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Sb820TempSensor> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : DerivedKivNboAttrLogSa(bits, entity, n, out, channelOwner) {
    // The base constructor has finished by now, so the notifiee is bound to an adapter whose base
    // part, given the entity and stream, already exists.
    notifieeBound<Adapter>(entity);
    streamDemuxer();
}

// ---- outgoing flow: the base's attributes, and the creation record

void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream = nboAttrLogOut();
    Sb820TempSensor const* e = kivNotifierEntity();
    // Returning here skips doThis() as well as the record.
    if (!stream || !e) return;
    // Both references are looked up inside the lambda, so a further run resolves them afresh
    // instead of reusing values from a failed attempt.
    rep::writtenWithRetry(*this, [&] {
        // The references first: a failure leaves no record begun.
        unsigned long long const envConfig = rep::referenceId(e->tempSensorEnvConfig(), stream, true);
        // If this second lookup fails, the first has already been made, but the creation record
        // has still not been started.
        unsigned long long const envStatus = rep::referenceId(e->tempSensorEnvStatus(), stream, true);
        Kiv::AttrLogFlow::creationRecordIs(
            *stream, {"Hardware::Sb820::Sb820TempSensor", "Hardware::TempSensor::RemoteDiodeConfig"}, entityId(),
            [&](Kiv::NboAttrLog::Out& out) {
                // localId and globalId are streamed in their own types, so changing what those
                // getters return can change the record's encoding. Only tempInput is cast, to int.
                // The order must match what the reader expects, as no field is labelled here.
                out << e->localId() << e->globalId() << envConfig << envStatus << static_cast<int>(e->tempInput());
            });
    });
    // Follows the write and is not part of what may be run again.
    doThis();
}

// ---- adapter notifiee: the base's handlers

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Sb820TempSensor> const& entity, Kiv::Ptr<Sa> const& sa) {
    return rep::newAdapterNotifiee<Adapter>(entity, sa);
}

// The pointer back is uncounted, since the state adapter owns this notifiee and counting both ways
// would stop either from being released.
Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<Sb820TempSensor> const& entity, Sa* sa)
    : KivNboAttrLogSaAdapter<Sa, Sb820TempSensor::Notifiee>(entity, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

void Adapter::onIsNondestructing() {
    // Does nothing once the state adapter is gone; otherwise calls the base's version explicitly,
    // bypassing virtual dispatch.
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onIsNondestructing();
}
void Adapter::onOffset() {
    // The base's own notifiee is unregistered, so without this override a change of offset would
    // not reach the base's handler. The same holds for the two handlers below.
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onOffset();
}
void Adapter::onTruThermEnable() {
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onTruThermEnable();
}
void Adapter::onAlertDisabled() {
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onAlertDisabled();
}

} // namespace Hardware::Sb820
