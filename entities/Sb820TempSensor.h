// Hardware::Sb820::Sb820TempSensor: a remote-diode temperature sensor bound
// to one of the SB820's temperature inputs.
//
// Everything but tempInput belongs to the base: the two sensor ids and the
// environment configuration and status (fixed), offset, truThermEnable and
// alertDisabled (settable, announced through the base's observer list).
// tempInput is fixed for the sensor's life and keys the sensor in its
// Sb820Config's tempSensor collection; any word is accepted, unchecked.
//
// Ownership: made only by Sb820Config::tempSensorIs, which holds it and is
// its parent until it deletes it. Destruction announces nothing.
#pragma once

#include "values/Export.h"
#include "values/Sb820TempInput.h"

#include <Hardware/SensorId.h>
#include <Hardware/TempSensor/RemoteDiodeConfig.h>
#include <Kiv/AttrTable.h>
#include <Kiv/Ptr.h>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820TempSensor : public Hardware::TempSensor::RemoteDiodeConfig {
public:
    class NotifieeConst;
    class Notifiee;
    // The type's descriptor, made on first use (reflection/ defines these).
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const override;
    class KivNboAttrLogSa;   // replication/

    // The type's own attribute id; the base's are RemoteDiodeConfig::AttrId.
    struct AttrId : Hardware::TempSensor::RemoteDiodeConfig::AttrId {
        static constexpr Kiv::AttributeId tempInput = 386;
    };
    // The type's own rows, in registration order (RemoteDiodeConfig's come first).
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::kivHasAttrLogInterface, "kivHasAttrLogInterface", Kiv::AttrKind::boolFunction, "Kiv::Builtin<bool>"},
        {AttrId::tempInput, "tempInput", Kiv::AttrKind::ctorValue, "Hardware::Sb820::Sb820TempInput"},
    };

    Sb820TempSensor(Hardware::SensorId localId, Hardware::SensorId globalId,
                    Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
                    Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus,
                    Sb820TempInput tempInput);
    ~Sb820TempSensor() override;

    Sb820TempInput tempInput() const { return tempInput_; }

    // "tempInput" for 386, the base's answer otherwise.
    Kiv::String8 attributeString(Kiv::AttributeId id) const override;
    bool kivHasAttrLogInterface() const override { return true; }
    // The state adapters of the attribute log, defined by replication/:
    // the one for a stream (null when none; found through the observer
    // list), another on the same message channel, get-or-create (never
    // null; a null stream raises Kiv::RangeException "null ValidPtr"), and
    // removal from the stream's demultiplexer (the adapter is returned).
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSa(
        Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const;
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out);
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaForMsgChannel(
        Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const;
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaIs(
        Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
        Kiv::PtrInterface* channelOwner);
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaDel(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out);

    // The link of the owning collection, and its key.
    Kiv::Ptr<Sb820TempSensor> fwkHmNext;
    Sb820TempInput fwkKey() const { return tempInput_; }

    // Its generic interface: reflection/, private to the library.
    class GenericIf_;

private:
    Sb820TempInput tempInput_;
};

// Observers of a sensor use the base's list handling and callbacks.
class HWSB820_EXPORT Sb820TempSensor::NotifieeConst : public Hardware::TempSensor::RemoteDiodeConfig::NotifieeConst {
public:
    ~NotifieeConst() override;
};

class HWSB820_EXPORT Sb820TempSensor::Notifiee : public Sb820TempSensor::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Hardware::Sb820
