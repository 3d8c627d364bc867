#include "entities/Sb820Config.h"

#include <Kiv/Exception.h>
#include <Kiv/Notifier.h>
#include <Kiv/TextForms.h>

#include <utility>

namespace Hardware::Sb820 {

using ConfigBinding = Kiv::NotifierBinding<Sb820Config, Sb820Config::NotifieeConst>;

namespace {

// Re-creating `existing` with another value of one constructor argument.
[[noreturn]] void refuseReinstantiation(Kiv::Entity const& existing, char const* attribute, Kiv::String8 const& wanted,
                                        Kiv::String8 const& current) {
    Kiv::throwNameInUseException("Reinstantiating the entity with name " + Kiv::valueToStrep(existing.name()) +
                                 " where constructor parameter attribute _" + attribute +
                                 " has a different value of " + wanted + " than the current value of " + current +
                                 " not allowed");
}

Kiv::String8 numberText(unsigned int v) { return Kiv::valueToStrep(static_cast<unsigned long long>(v)); }

} // namespace

Sb820Config::Sb820Config(Kiv::Name name) : Kiv::Entity(std::move(name)) {}

Sb820Config::~Sb820Config() {
    hamDel();
    gpoDelAll();
    ledBlockDelAll();
    tempSensorDelAll();
    fanControllerDel();
    // An observer told of those deletions may have made new children; they
    // go unannounced, but never keep a parent link to this configuration.
    if (ham_) ham_->parentIs(nullptr);
    for (auto i = gpos_.iterator(); i.ptr(); ++i) i->parentIs(nullptr);
    for (auto i = ledBlocks_.iterator(); i.ptr(); ++i) i->parentIs(nullptr);
    for (auto i = tempSensors_.iterator(); i.ptr(); ++i) i->parentIs(nullptr);
    if (fanController_) fanController_->parentIs(nullptr);
    ConfigBinding::notifierGone(notifiees_);
}

Kiv::Ptr<Sb820Config> sb820ConfigFactory(Kiv::Name name) { return Kiv::Ptr<Sb820Config>(new Sb820Config(std::move(name))); }

// ---- ham

Kiv::Ptr<Fru::PciHam> Sb820Config::hamIs(Kiv::Name name, unsigned int offset, unsigned int size,
                                         Kiv::String8 filename, Kiv::Name deviceName,
                                         Kiv::String8 pciDeviceStatusDirName, Inventory::PciAddress const& address,
                                         Inventory::PciId pciId, bool terminateOnHardwareRemoval) {
    if (Fru::PciHam const* h = ham_.ptr(); h && h->name() == name && h->offset() == offset && h->size() == size &&
                                           h->filename() == filename && h->deviceName() == deviceName &&
                                           h->pciDeviceStatusDirName() == pciDeviceStatusDirName &&
                                           !(h->address() != address) && !(h->pciId() != pciId) &&
                                           h->terminateOnHardwareRemoval() == terminateOnHardwareRemoval)
        return ham_;
    // Made before the old window is let go: if the constructor throws,
    // nothing has changed.
    Kiv::Ptr<Fru::PciHam> made = newHam(std::move(name), offset, size, std::move(filename), std::move(deviceName),
                                        std::move(pciDeviceStatusDirName), address, pciId,
                                        terminateOnHardwareRemoval);
    Kiv::Ptr<Fru::PciHam> old = std::exchange(ham_, made);
    if (old) old->parentIs(nullptr);
    Kiv::deliverNotification(notifiees_, AttrId::ham, [](NotifieeConst& n) { n.onHam(); });
    return made;
}

Kiv::Ptr<Fru::PciHam> Sb820Config::newHam(Kiv::Name name, unsigned int offset, unsigned int size,
                                          Kiv::String8 filename, Kiv::Name deviceName,
                                          Kiv::String8 pciDeviceStatusDirName, Inventory::PciAddress const& address,
                                          Inventory::PciId pciId, bool terminateOnHardwareRemoval) {
    Kiv::Ptr<Fru::PciHam> h(new Fru::PciHam(std::move(name), offset, size, std::move(filename), std::move(deviceName),
                                            std::move(pciDeviceStatusDirName), address, pciId,
                                            terminateOnHardwareRemoval));
    h->parentAttrIdIs(AttrId::ham);
    h->parentIs(Kiv::Ptr<Kiv::Entity>(this));
    return h;
}

Kiv::Ptr<Fru::PciHam> Sb820Config::hamDel() {
    Kiv::Ptr<Fru::PciHam> old = std::exchange(ham_, nullptr);
    if (!old) return nullptr;
    old->parentIs(nullptr);
    Kiv::deliverNotification(notifiees_, AttrId::ham, [](NotifieeConst& n) { n.onHam(); });
    return old;
}

// ---- gpo

Kiv::Ptr<Sb820Gpo> Sb820Config::gpoIs(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> const& ham,
                                      unsigned int offset, Polarity polarity) {
    if (Sb820Gpo* g = gpos_.find(name)) {
        if (g->direction() != direction)
            refuseReinstantiation(*g, "direction", valueToStrep(direction), valueToStrep(g->direction()));
        if (g->ham() != ham) refuseReinstantiation(*g, "ham", Kiv::valueToStrep(ham), Kiv::valueToStrep(g->ham()));
        if (g->offset() != offset) refuseReinstantiation(*g, "offset", numberText(offset), numberText(g->offset()));
        if (g->polarity() != polarity)
            refuseReinstantiation(*g, "polarity", valueToStrep(polarity), valueToStrep(g->polarity()));
        return Kiv::Ptr<Sb820Gpo>(g);
    }
    Kiv::Ptr<Sb820Gpo> g = newGpo(std::move(name), direction, ham, offset, polarity);
    gpoNotify(g->fwkKey());
    return g;
}

Kiv::Ptr<Sb820Gpo> Sb820Config::newGpo(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> const& ham,
                                       unsigned int offset, Polarity polarity) {
    Kiv::Ptr<Sb820Gpo> g(new Sb820Gpo(std::move(name), direction, ham, offset, polarity));
    g->parentAttrIdIs(AttrId::gpo);
    gpos_.insert(g);
    g->parentIs(Kiv::Ptr<Kiv::Entity>(this));
    return g;
}

Kiv::Ptr<Sb820Gpo> Sb820Config::gpoDel(Kiv::Name const& name) {
    Kiv::Ptr<Sb820Gpo> g = gpos_.remove(name);
    if (!g) return nullptr;
    g->parentIs(nullptr);
    gpoNotify(g->fwkKey());
    return g;
}

Kiv::Ptr<Sb820Gpo> Sb820Config::gpoDel(GpoIterator& i) {
    // Only the iterator's own member: once it has gone, a newcomer under
    // the same key is not the iterator's to delete.
    if (!i.ptr() || i.config() != this || gpos_.find(i->fwkKey()) != i.ptr()) return nullptr;
    return gpoDel(i->fwkKey());
}

void Sb820Config::gpoDelAll() {
    // The map's iterator holds its member and moves on correctly once the
    // member is gone; it needs no reference to this configuration.
    for (auto i = gpos_.iterator(); i.ptr(); ++i) gpoDel(i->fwkKey());
}

void Sb820Config::gpoNotify(Kiv::Name const& name) {
    Kiv::deliverNotification(notifiees_, AttrId::gpo, [&name](NotifieeConst& n) { n.onGpo(name); });
}

// ---- ledBlock

Kiv::Ptr<LedBlock> Sb820Config::ledBlockIs(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                           Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig) {
    if (LedBlock* b = ledBlocks_.find(name)) {
        if (b->redOffset() != redOffset)
            refuseReinstantiation(*b, "redOffset", numberText(redOffset), numberText(b->redOffset()));
        if (b->greenOffset() != greenOffset)
            refuseReinstantiation(*b, "greenOffset", numberText(greenOffset), numberText(b->greenOffset()));
        if (b->ledConfig() != ledConfig)
            refuseReinstantiation(*b, "ledConfig", Kiv::valueToStrep(ledConfig), Kiv::valueToStrep(b->ledConfig()));
        return Kiv::Ptr<LedBlock>(b);
    }
    Kiv::Ptr<LedBlock> b = newLedBlock(std::move(name), redOffset, greenOffset, ledConfig);
    ledBlockNotify(b->fwkKey());
    return b;
}

Kiv::Ptr<LedBlock> Sb820Config::newLedBlock(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                            Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig) {
    Kiv::Ptr<LedBlock> b(new LedBlock(std::move(name), redOffset, greenOffset, ledConfig));
    b->parentAttrIdIs(AttrId::ledBlock);
    ledBlocks_.insert(b);
    b->parentIs(Kiv::Ptr<Kiv::Entity>(this));
    return b;
}

Kiv::Ptr<LedBlock> Sb820Config::ledBlockDel(Kiv::Name const& name) {
    Kiv::Ptr<LedBlock> b = ledBlocks_.remove(name);
    if (!b) return nullptr;
    b->parentIs(nullptr);
    ledBlockNotify(b->fwkKey());
    return b;
}

Kiv::Ptr<LedBlock> Sb820Config::ledBlockDel(LedBlockIterator& i) {
    if (!i.ptr() || i.config() != this || ledBlocks_.find(i->fwkKey()) != i.ptr()) return nullptr;
    return ledBlockDel(i->fwkKey());
}

void Sb820Config::ledBlockDelAll() {
    for (auto i = ledBlocks_.iterator(); i.ptr(); ++i) ledBlockDel(i->fwkKey());
}

void Sb820Config::ledBlockNotify(Kiv::Name const& name) {
    Kiv::deliverNotification(notifiees_, AttrId::ledBlock, [&name](NotifieeConst& n) { n.onLedBlock(name); });
}

// ---- tempSensor

Kiv::Ptr<Sb820TempSensor> Sb820Config::tempSensorIs(
    Hardware::SensorId localId, Hardware::SensorId globalId,
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus, Sb820TempInput tempInput) {
    if (Sb820TempSensor* s = tempSensors_.find(tempInput)) {
        if (s->localId() != localId)
            refuseReinstantiation(*s, "localId", Hardware::valueToStrep(localId), Hardware::valueToStrep(s->localId()));
        if (s->globalId() != globalId)
            refuseReinstantiation(*s, "globalId", Hardware::valueToStrep(globalId),
                                  Hardware::valueToStrep(s->globalId()));
        if (s->tempSensorEnvConfig() != tempSensorEnvConfig)
            refuseReinstantiation(*s, "tempSensorEnvConfig", Kiv::valueToStrep(tempSensorEnvConfig),
                                  Kiv::valueToStrep(s->tempSensorEnvConfig()));
        if (s->tempSensorEnvStatus() != tempSensorEnvStatus)
            refuseReinstantiation(*s, "tempSensorEnvStatus", Kiv::valueToStrep(tempSensorEnvStatus),
                                  Kiv::valueToStrep(s->tempSensorEnvStatus()));
        return Kiv::Ptr<Sb820TempSensor>(s);
    }
    Kiv::Ptr<Sb820TempSensor> s = newTempSensor(localId, globalId, tempSensorEnvConfig, tempSensorEnvStatus, tempInput);
    tempSensorNotify(tempInput);
    return s;
}

Kiv::Ptr<Sb820TempSensor> Sb820Config::newTempSensor(
    Hardware::SensorId localId, Hardware::SensorId globalId,
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus, Sb820TempInput tempInput) {
    Kiv::Ptr<Sb820TempSensor> s(
        new Sb820TempSensor(localId, globalId, tempSensorEnvConfig, tempSensorEnvStatus, tempInput));
    s->parentAttrIdIs(AttrId::tempSensor);
    tempSensors_.insert(s);
    s->parentIs(Kiv::Ptr<Kiv::Entity>(this));
    return s;
}

Kiv::Ptr<Sb820TempSensor> Sb820Config::tempSensorDel(Sb820TempInput input) {
    Kiv::Ptr<Sb820TempSensor> s = tempSensors_.remove(input);
    if (!s) return nullptr;
    s->parentIs(nullptr);
    tempSensorNotify(input);
    return s;
}

Kiv::Ptr<Sb820TempSensor> Sb820Config::tempSensorDel(TempSensorIterator& i) {
    if (!i.ptr() || i.config() != this || tempSensors_.find(i->fwkKey()) != i.ptr()) return nullptr;
    return tempSensorDel(i->fwkKey());
}

void Sb820Config::tempSensorDelAll() {
    for (auto i = tempSensors_.iterator(); i.ptr(); ++i) tempSensorDel(i->fwkKey());
}

void Sb820Config::tempSensorNotify(Sb820TempInput input) {
    Kiv::deliverNotification(notifiees_, AttrId::tempSensor, [input](NotifieeConst& n) { n.onTempSensor(input); });
}

// ---- fanController

Kiv::Ptr<FanController> Sb820Config::fanControllerIs(Kiv::Name name) {
    if (fanController_ && fanController_->name() == name) return fanController_;
    // Made before the old controller is let go: if the constructor throws,
    // nothing has changed.
    Kiv::Ptr<FanController> made = newFanController(std::move(name));
    Kiv::Ptr<FanController> old = std::exchange(fanController_, made);
    if (old) old->parentIs(nullptr);
    Kiv::deliverNotification(notifiees_, AttrId::fanController, [](NotifieeConst& n) { n.onFanController(); });
    return made;
}

Kiv::Ptr<FanController> Sb820Config::newFanController(Kiv::Name name) {
    Kiv::Ptr<FanController> c(new FanController(std::move(name)));
    c->parentAttrIdIs(AttrId::fanController);
    c->parentIs(Kiv::Ptr<Kiv::Entity>(this));
    return c;
}

Kiv::Ptr<FanController> Sb820Config::fanControllerDel() {
    Kiv::Ptr<FanController> old = std::exchange(fanController_, nullptr);
    if (!old) return nullptr;
    old->parentIs(nullptr);
    Kiv::deliverNotification(notifiees_, AttrId::fanController, [](NotifieeConst& n) { n.onFanController(); });
    return old;
}

// ---- scalars and framework flags

void Sb820Config::opModeIs(OperationalMode opMode) {
    if (opMode == opMode_) return;
    opMode_ = opMode;
    Kiv::deliverNotification(notifiees_, AttrId::opMode, [](NotifieeConst& n) { n.onOpMode(); });
}

void Sb820Config::configReadyIs(bool configReady) {
    if (configReady == configReady_) return;
    configReady_ = configReady;
    Kiv::deliverNotification(notifiees_, AttrId::configReady, [](NotifieeConst& n) { n.onConfigReady(); });
}

void Sb820Config::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    Kiv::PtrInterface::isNondestructingIs(nondestructing);
    Kiv::deliverNotification(notifiees_, AttrId::isNondestructing, [](NotifieeConst& n) { n.onIsNondestructing(); });
}

void Sb820Config::zeroReferencesIs(bool) {
    Kiv::deliverNotification(notifiees_, AttrId::zeroReferences, [](NotifieeConst& n) { n.onZeroReferences(); });
}

Kiv::String8 Sb820Config::attributeString(Kiv::AttributeId id) const {
    switch (id) {
    case AttrId::ham: return "ham";
    case AttrId::gpo: return "gpo";
    case AttrId::ledBlock: return "ledBlock";
    case AttrId::tempSensor: return "tempSensor";
    case AttrId::fanController: return "fanController";
    case AttrId::opMode: return "opMode";
    case AttrId::configReady: return "configReady";
    default: return Kiv::Entity::attributeString(id);
    }
}

// ---- observers

Sb820Config::NotifieeConst::~NotifieeConst() { ConfigBinding::observerGone(*this); }

void Sb820Config::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) {
    ConfigBinding::notifierIs(*this, notifier);
}

void Sb820Config::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    ConfigBinding::isRegisteredNotifieeIs(*this, registered);
}

Kiv::String8 Sb820Config::NotifieeConst::name() const {
    Sb820Config const* config = ConfigBinding::notifierOf(*this);
    return config ? Kiv::String8(config->name()) : Kiv::String8();
}

Sb820Config::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
