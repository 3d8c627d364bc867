// Hardware::TempSensor::RemoteDiodeConfig: the configuration of one
// temperature sensor that reads a remote diode.
//
// The four constructor values (local and global sensor id, the environment
// configuration and status it reports to) are fixed for the entity's life;
// offset, truThermEnable and alertDisabled are settable and announced to the
// registered RemoteDiodeConfig::NotifieeConst observers, each only when the
// value changes. The entity's name is the text of its local id ("3").
//
// Ownership: holds counted references to the environment configuration and
// status (either may be null); its observer list owns nothing.
//
//   Kiv::Ptr<RemoteDiodeConfig> s(new RemoteDiodeConfig(Hardware::SensorId(3), Hardware::SensorId(17),
//                                                        envConfig, envStatus));
//   s->offsetIs(Units::Celsius(-1.5));   // observers get onOffset()
#pragma once

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Hardware/SensorId.h>
#include <Kiv/Entity.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Models/Export.h>
#include <Units/Celsius.h>

namespace Hardware::TempSensor {

class MODELS_EXPORT RemoteDiodeConfig : public Kiv::Entity {
public:
    class NotifieeConst;
    // Defined by HwSb820::ModelsAttrLog (<Hardware/TempSensor/RemoteDiodeConfigKivNboAttrLogSa.h>).
    class KivNboAttrLogSa;

    // Attribute ids of the type, shared by reflection and replication.
    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId localId = 258;
        static constexpr Kiv::AttributeId globalId = 259;
        static constexpr Kiv::AttributeId tempSensorEnvConfig = 260;
        static constexpr Kiv::AttributeId tempSensorEnvStatus = 261;
        static constexpr Kiv::AttributeId offset = 262;
        static constexpr Kiv::AttributeId truThermEnable = 263;
        static constexpr Kiv::AttributeId alertDisabled = 264;
    };
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::localId, "localId", Kiv::AttrKind::ctorValue, "Hardware::SensorId"},
        {AttrId::globalId, "globalId", Kiv::AttrKind::ctorValue, "Hardware::SensorId"},
        {AttrId::tempSensorEnvConfig, "tempSensorEnvConfig", Kiv::AttrKind::ctorRef,
         "Environment::Temperature::TempSensorConfig"},
        {AttrId::tempSensorEnvStatus, "tempSensorEnvStatus", Kiv::AttrKind::ctorRef,
         "Environment::Temperature::TempSensorStatus"},
        {AttrId::offset, "offset", Kiv::AttrKind::settableValue, "Units::Celsius"},
        {AttrId::truThermEnable, "truThermEnable", Kiv::AttrKind::settableValue, "Kiv::Builtin<bool>"},
        {AttrId::alertDisabled, "alertDisabled", Kiv::AttrKind::settableValue, "Kiv::Builtin<bool>"},
    };
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    RemoteDiodeConfig(SensorId localId, SensorId globalId,
                      Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
                      Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus);
    // Unlinks the remaining observers (they are not destroyed); announces nothing.
    ~RemoteDiodeConfig() override;

    SensorId localId() const { return localId_; }
    SensorId globalId() const { return globalId_; }
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> tempSensorEnvConfig() const { return tempSensorEnvConfig_; }
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> tempSensorEnvStatus() const { return tempSensorEnvStatus_; }
    Units::Celsius offset() const { return offset_; }
    bool truThermEnable() const { return truThermEnable_; }
    bool alertDisabled() const { return alertDisabled_; }

    // Each stores the value and announces it, unless it is the current one.
    virtual void offsetIs(Units::Celsius const& offset);
    virtual void truThermEnableIs(bool enable);
    virtual void alertDisabledIs(bool disabled);

    // Announces onIsNondestructing() when the state changes.
    void isNondestructingIs(bool nondestructing) override;
    // Announces onZeroReferences(), whatever the argument.
    void zeroReferencesIs(bool zero) override;
    Kiv::String8 attributeString(Kiv::AttributeId id) const override;

    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }

private:
    SensorId localId_;
    SensorId globalId_;
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> tempSensorEnvConfig_;
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> tempSensorEnvStatus_;
    Units::Celsius offset_;
    bool truThermEnable_ = false;
    bool alertDisabled_ = false;
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
};

// An observer of a RemoteDiodeConfig (or of any type derived from it).
// Binding to an object of another type leaves it without a notifier.
class MODELS_EXPORT RemoteDiodeConfig::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    NotifieeConst() = default;
    // Leaves the notifier's list.
    ~NotifieeConst() override;

    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) override;
    void isRegisteredNotifieeIs(bool registered) const override;

    virtual void onIsNondestructing() {}
    virtual void onOffset() {}
    virtual void onTruThermEnable() {}
    virtual void onAlertDisabled() {}

    NotifieeConst* kivListNext_ = nullptr;   // the notifier's list link
};

} // namespace Hardware::TempSensor
