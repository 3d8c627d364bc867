// Hardware::FanController::ControllerConfig: the configuration of a fan
// controller, the fans it drives.
//
// Fans are the members of the collection fanConfig, keyed by FanId.
// fanConfigIs creates a fan, or returns the existing one when every argument
// repeats it; with any argument different it raises Kiv::NameInUseException
// and changes nothing. Every creation, deletion and fanConfigNotify is
// announced to the registered ControllerConfig::NotifieeConst observers as
// onFanConfig(id).
//
// Ownership: the controller holds one counted reference per fan and is each
// fan's parent (parent attribute fanConfig). A FanConfigIterator also holds
// the controller alive; a FanConfigIteratorConst does not.
//
//   Kiv::Ptr<ControllerConfig> c(new ControllerConfig("fans"));
//   c->fanConfigIs("cpu", FanId(0), FanConfigGroupId(1), 25000, 2, cfg, status);
//   for (auto i = c->fanConfigIterConst(); i.ptr(); ++i) use(*i);
#pragma once

#include <Environment/Cooling/FanConfig.h>
#include <Environment/Cooling/FanStatus.h>
#include <Hardware/FanController/Fan.h>
#include <Hardware/FanController/FanConfigGroupId.h>
#include <Hardware/FanController/FanId.h>
#include <Kiv/Entity.h>
#include <Kiv/HashMap.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Models/Export.h>

namespace Hardware::FanController {

class MODELS_EXPORT ControllerConfig : public Kiv::Entity {
public:
    class NotifieeConst;
    // Defined by HwSb820::ModelsAttrLog (<Hardware/FanController/ControllerConfigKivNboAttrLogSa.h>).
    class KivNboAttrLogSa;
    using FanConfigMap = Kiv::HashMap<Fan, FanId>;

    // Attribute ids of the type, shared by reflection and replication.
    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId fanConfig = 258;
    };
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::fanConfig, "fanConfig", Kiv::AttrKind::ownedCollection, "Hardware::FanController::Fan"},
    };
    // Defined by HwSb820::ModelsRegistry.
    static Kiv::KivType* _fwkType();

    // Walks the fans; holds a counted reference to the controller, which
    // keeps it alive while the iterator exists.
    class MODELS_EXPORT FanConfigIterator : public FanConfigMap::Iterator {
    public:
        FanConfigIterator() = default;
        ControllerConfig* controller() const { return controller_.ptr(); }
    private:
        friend class ControllerConfig;
        FanConfigIterator(FanConfigMap::Iterator const& i, ControllerConfig* controller)
            : FanConfigMap::Iterator(i), controller_(controller) {}
        Kiv::Ptr<ControllerConfig> controller_;
    };
    using FanConfigIteratorConst = FanConfigMap::IteratorConst;

    explicit ControllerConfig(Kiv::Name name);
    // Clears every fan's parent and releases the fans; unlinks the remaining
    // observers (they are not destroyed); announces nothing.
    ~ControllerConfig() override;

    Kiv::Ptr<Fan> fanConfig(FanId id) const { return Kiv::Ptr<Fan>(fanConfigs_.find(id)); }
    std::uint32_t fanConfigs() const { return fanConfigs_.members(); }
    FanConfigIterator fanConfigIter() { return FanConfigIterator(fanConfigs_.iterator(), this); }
    FanConfigIteratorConst fanConfigIterConst() const { return fanConfigs_.iteratorConst(); }

    // The removed fan, or null when there is none.
    virtual Kiv::Ptr<Fan> fanConfigDel(FanId id);
    // Removes the iterator's fan and leaves the iterator on it; advancing
    // continues with the next fan. Null at the end, or for an iterator of
    // another controller.
    virtual Kiv::Ptr<Fan> fanConfigDel(FanConfigIterator& i);
    // Announces an in-place change of the fan with that id.
    virtual void fanConfigNotify(FanId id);
    virtual Kiv::Ptr<Fan> fanConfigIs(Kiv::String8 name, FanId id, FanConfigGroupId groupId, unsigned int pwmFrequency,
                                      unsigned char pulsesPerRevolution,
                                      Kiv::Ptr<Environment::Cooling::FanConfig> const& fanEnvConfig,
                                      Kiv::Ptr<Environment::Cooling::FanStatus> const& fanEnvStatus);

    // Announces onIsNondestructing() when the state changes.
    void isNondestructingIs(bool nondestructing) override;
    // Announces onZeroReferences(), whatever the argument.
    void zeroReferencesIs(bool zero) override;
    Kiv::String8 attributeString(Kiv::AttributeId id) const override;

    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }

private:
    Kiv::Ptr<Fan> removeFan(FanId id);

    FanConfigMap fanConfigs_;
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
};

// An observer of a ControllerConfig (or of any type derived from it).
// Binding to an object of another type leaves it without a notifier.
class MODELS_EXPORT ControllerConfig::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    NotifieeConst() = default;
    // Leaves the notifier's list.
    ~NotifieeConst() override;

    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) override;
    void isRegisteredNotifieeIs(bool registered) const override;

    virtual void onIsNondestructing() {}
    // A fan was created, deleted or changed in place.
    virtual void onFanConfig(FanId) {}
    // Not delivered by the controller: the framework's keyed-notification hooks.
    virtual void onFanConfigkivImmediate() {}
    virtual void onFanConfig() {}

    NotifieeConst* kivListNext_ = nullptr;   // the notifier's list link
};

} // namespace Hardware::FanController
