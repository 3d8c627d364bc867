/*
 * Creates, replaces and deletes the children of one configuration and tells its observers. A
 * create call first looks for a matching child; failing that, a maker builds one and links it to
 * this parent, and the announcement follows. The keyed maps share memberInsert, memberDel and
 * memberNotify, while ham_ and fanController_ go through similar steps by hand. Callbacks run
 * synchronously and may drop references or call back in, so state is settled before observers hear
 * of it and the object is held meanwhile. Teardown has two stages: lastReferenceGone deletes with
 * announcements, then the destructor silently unlinks what remains.
 */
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
    // Puts the wanted value before the current one: a gpo stored with offset 5 and requested with
    // 6 is reported as _offset, 6, then 5. It never returns, so a caller's later checks are
    // reached only when the earlier arguments matched.
    Kiv::throwNameInUseException("Reinstantiating the entity with name " + Kiv::valueToStrep(existing.name()) +
                                 " where constructor parameter attribute _" + attribute +
                                 " has a different value of " + wanted + " than the current value of " + current +
                                 " not allowed");
}

// The widening keeps every unsigned int value intact and selects the unsigned long long form of
// valueToStrep.
Kiv::String8 numberText(unsigned int v) { return Kiv::valueToStrep(static_cast<unsigned long long>(v)); }

} // namespace

Sb820Config::Sb820Config(Kiv::Name name) : Kiv::Entity(std::move(name)) {}

// Nothing is announced from here on: an observer called now could only take
// a reference that dangles once the destructor returns. The announced
// deletions ran in lastReferenceGone, while the configuration was whole.
Sb820Config::~Sb820Config() {
    // Both calls need the maps and the observer list, which are destroyed only after this body
    // ends. The references to the children are released then too, by which time no child points
    // back here.
    childrenUnlinked();
    ConfigBinding::notifierGone(notifiees_);
}

void Sb820Config::lastReferenceGone() {
    // An observer may create children during these steps, and a kind already cleared is not
    // visited again: a gpo made from onFanController stays in gpos_. If nobody keeps the
    // configuration, childrenUnlinked deals with it.
    hamDel();
    gpoDelAll();
    ledBlockDelAll();
    tempSensorDelAll();
    fanControllerDel();
}

void Sb820Config::childrenUnlinked() {
    // Left over when an observer of the deletions made new children, or when
    // the configuration was never held (destroyed where it was declared).
    // None keeps a parent link to this configuration.
    if (ham_) ham_->parentIs(nullptr);
    // Only the parent link changes and the member stays in its map, so the walk advances normally.
    // Going through memberDel instead would announce each one.
    for (auto i = gpos_.iterator(); i.ptr(); ++i) i->parentIs(nullptr);
    for (auto i = ledBlocks_.iterator(); i.ptr(); ++i) i->parentIs(nullptr);
    for (auto i = tempSensors_.iterator(); i.ptr(); ++i) i->parentIs(nullptr);
    if (fanController_) fanController_->parentIs(nullptr);
}

Kiv::Ptr<Sb820Config> sb820ConfigFactory(Kiv::Name name) { return Kiv::Ptr<Sb820Config>(new Sb820Config(std::move(name))); }

// ---- ham

Kiv::Ptr<Fru::PciHam> Sb820Config::hamIs(Kiv::Name name, unsigned int offset, unsigned int size,
                                         Kiv::String8 filename, Kiv::Name deviceName,
                                         Kiv::String8 pciDeviceStatusDirName, Inventory::PciAddress const& address,
                                         Inventory::PciId pciId, bool terminateOnHardwareRemoval) {
    // A null ham_ fails the first test and leads to creation. Unlike the keyed collections, a
    // differing argument is not refused here: asking for size 8192 where 4096 is stored replaces
    // the whole window.
    if (Fru::PciHam const* h = ham_.ptr(); h && h->name() == name && h->offset() == offset && h->size() == size &&
                                           h->filename() == filename && h->deviceName() == deviceName &&
                                           h->pciDeviceStatusDirName() == pciDeviceStatusDirName &&
                                           !(h->address() != address) && !(h->pciId() != pciId) &&
                                           h->terminateOnHardwareRemoval() == terminateOnHardwareRemoval)
        return ham_;
    auto self = Kiv::countedThis(this);
    // Made before the old window is let go: if the constructor throws,
    // nothing has changed.
    Kiv::Ptr<Fru::PciHam> made = newHam(std::move(name), offset, size, std::move(filename), std::move(deviceName),
                                        std::move(pciDeviceStatusDirName), address, pciId,
                                        terminateOnHardwareRemoval);
    // ham_ changes before the old window loses its parent and before onHam(), so a callback
    // reading ham() gets the new one. The local reference keeps the old window alive until this
    // call returns.
    Kiv::Ptr<Fru::PciHam> old = std::exchange(ham_, made);
    if (old) old->parentIs(nullptr);
    Kiv::deliverNotification(notifiees_, AttrId::ham, [](NotifieeConst& n) { n.onHam(); });
    // Returns the local and not ham_, since an observer may have replaced or deleted the window
    // during onHam().
    return made;
}

Kiv::Ptr<Fru::PciHam> Sb820Config::newHam(Kiv::Name name, unsigned int offset, unsigned int size,
                                          Kiv::String8 filename, Kiv::Name deviceName,
                                          Kiv::String8 pciDeviceStatusDirName, Inventory::PciAddress const& address,
                                          Inventory::PciId pciId, bool terminateOnHardwareRemoval) {
    auto self = Kiv::countedThis(this);   // a configuration nobody holds yet survives parentIs
    Kiv::Ptr<Fru::PciHam> h(new Fru::PciHam(std::move(name), offset, size, std::move(filename), std::move(deviceName),
                                            std::move(pciDeviceStatusDirName), address, pciId,
                                            terminateOnHardwareRemoval));
    // Set ahead of parentIs, so the child already carries its attribute id when it is linked.
    h->parentAttrIdIs(AttrId::ham);
    h->parentIs(self.ptr());
    return h;
}

Kiv::Ptr<Fru::PciHam> Sb820Config::hamDel() {
    auto self = Kiv::countedThis(this);
    // Emptied first, so a callback sees no window and a nested hamDel from it returns null without
    // a second announcement.
    Kiv::Ptr<Fru::PciHam> old = std::exchange(ham_, nullptr);
    if (!old) return nullptr;
    old->parentIs(nullptr);
    Kiv::deliverNotification(notifiees_, AttrId::ham, [](NotifieeConst& n) { n.onHam(); });
    return old;
}

// ---- gpo

Kiv::Ptr<Sb820Gpo> Sb820Config::gpoIs(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> const& ham,
                                      unsigned int offset, Polarity polarity) {
    // The name's hash reads every byte of it: computed once for the find and
    // the insertion.
    std::uint32_t const hash = GpoMap::keyHash(name);
    if (Sb820Gpo* g = gpos_.find(name, hash)) {
        // Checks run in a fixed order and stop at the first mismatch: if direction and offset both
        // differ, only direction is reported.
        if (g->direction() != direction)
            refuseReinstantiation(*g, "direction", valueToStrep(direction), valueToStrep(g->direction()));
        // Compares which object it is, not what it describes. After hamDel and a hamIs with the
        // same arguments the window is a new object, so repeating gpoIs with it is refused while
        // the member still refers to the old one.
        if (g->ham() != ham) refuseReinstantiation(*g, "ham", Kiv::valueToStrep(ham), Kiv::valueToStrep(g->ham()));
        if (g->offset() != offset) refuseReinstantiation(*g, "offset", numberText(offset), numberText(g->offset()));
        if (g->polarity() != polarity)
            refuseReinstantiation(*g, "polarity", valueToStrep(polarity), valueToStrep(g->polarity()));
        return Kiv::Ptr<Sb820Gpo>(g);
    }
    auto self = Kiv::countedThis(this);
    Kiv::Ptr<Sb820Gpo> g = newGpo(std::move(name), direction, ham, offset, polarity, hash);
    // The key comes from the member because name has been moved from. The member is already in the
    // map with its parent set, so onGpo can look it up.
    gpoNotify(g->fwkKey());
    return g;
}

Kiv::Ptr<Sb820Gpo> Sb820Config::newGpo(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> const& ham,
                                       unsigned int offset, Polarity polarity, std::uint32_t hash) {
    Kiv::Ptr<Sb820Gpo> g(new Sb820Gpo(std::move(name), direction, ham, offset, polarity));
    // The hash must be that of this member's key; with another value, later lookups by name could
    // miss it.
    memberInsert(gpos_, g, AttrId::gpo, hash);
    return g;
}

Kiv::Ptr<Sb820Gpo> Sb820Config::gpoDel(Kiv::Name const& name) {
    // gpoNotify runs after the removal, so an observer that looks the name up in onGpo finds null,
    // which tells a deletion from a creation.
    return memberDel(gpos_, name, GpoMap::keyHash(name), &Sb820Config::gpoNotify);
}
Kiv::Ptr<Sb820Gpo> Sb820Config::gpoDel(GpoIterator& i) { return memberDel(gpos_, i, &Sb820Config::gpoNotify); }
void Sb820Config::gpoDelAll() { memberDelAll(gpos_, &Sb820Config::gpoNotify); }
// No lookup is made: the name is announced as given, whether or not a member has it.
void Sb820Config::gpoNotify(Kiv::Name const& name) { memberNotify(AttrId::gpo, name, &NotifieeConst::onGpo); }

// ---- ledBlock

Kiv::Ptr<LedBlock> Sb820Config::ledBlockIs(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                           Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig) {
    if (LedBlock* b = ledBlocks_.find(name)) {
        if (b->redOffset() != redOffset)
            refuseReinstantiation(*b, "redOffset", numberText(redOffset), numberText(b->redOffset()));
        if (b->greenOffset() != greenOffset)
            refuseReinstantiation(*b, "greenOffset", numberText(greenOffset), numberText(b->greenOffset()));
        // The comparison is with the block's present configuration, not the one it was created
        // with. After ledConfigIs(other) on the block, repeating the original ledBlockIs call
        // raises, while the same call with other returns the block.
        if (b->ledConfig() != ledConfig)
            refuseReinstantiation(*b, "ledConfig", Kiv::valueToStrep(ledConfig), Kiv::valueToStrep(b->ledConfig()));
        return Kiv::Ptr<LedBlock>(b);
    }
    auto self = Kiv::countedThis(this);
    Kiv::Ptr<LedBlock> b = newLedBlock(std::move(name), redOffset, greenOffset, ledConfig);
    ledBlockNotify(b->fwkKey());
    return b;
}

Kiv::Ptr<LedBlock> Sb820Config::newLedBlock(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                            Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig) {
    Kiv::Ptr<LedBlock> b(new LedBlock(std::move(name), redOffset, greenOffset, ledConfig));
    // Hashes the key held by the block, since name was moved into it on the line above.
    memberInsert(ledBlocks_, b, AttrId::ledBlock, LedBlockMap::keyHash(b->fwkKey()));
    return b;
}

Kiv::Ptr<LedBlock> Sb820Config::ledBlockDel(Kiv::Name const& name) {
    return memberDel(ledBlocks_, name, &Sb820Config::ledBlockNotify);
}
Kiv::Ptr<LedBlock> Sb820Config::ledBlockDel(LedBlockIterator& i) {
    return memberDel(ledBlocks_, i, &Sb820Config::ledBlockNotify);
}
void Sb820Config::ledBlockDelAll() { memberDelAll(ledBlocks_, &Sb820Config::ledBlockNotify); }
void Sb820Config::ledBlockNotify(Kiv::Name const& name) {
    memberNotify(AttrId::ledBlock, name, &NotifieeConst::onLedBlock);
}

// ---- tempSensor

Kiv::Ptr<Sb820TempSensor> Sb820Config::tempSensorIs(
    Hardware::SensorId localId, Hardware::SensorId globalId,
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus, Sb820TempInput tempInput) {
    // Only the input is the key. Two inputs may therefore share a localId or globalId without
    // being refused.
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
    auto self = Kiv::countedThis(this);
    Kiv::Ptr<Sb820TempSensor> s = newTempSensor(localId, globalId, tempSensorEnvConfig, tempSensorEnvStatus, tempInput);
    // tempInput is passed by value and never moved from, so it can be announced directly, unlike
    // the names of the other collections.
    tempSensorNotify(tempInput);
    return s;
}

Kiv::Ptr<Sb820TempSensor> Sb820Config::newTempSensor(
    Hardware::SensorId localId, Hardware::SensorId globalId,
    Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
    Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus, Sb820TempInput tempInput) {
    Kiv::Ptr<Sb820TempSensor> s(
        new Sb820TempSensor(localId, globalId, tempSensorEnvConfig, tempSensorEnvStatus, tempInput));
    memberInsert(tempSensors_, s, AttrId::tempSensor, TempSensorMap::keyHash(s->fwkKey()));
    return s;
}

Kiv::Ptr<Sb820TempSensor> Sb820Config::tempSensorDel(Sb820TempInput input) {
    return memberDel(tempSensors_, input, &Sb820Config::tempSensorNotify);
}
Kiv::Ptr<Sb820TempSensor> Sb820Config::tempSensorDel(TempSensorIterator& i) {
    return memberDel(tempSensors_, i, &Sb820Config::tempSensorNotify);
}
void Sb820Config::tempSensorDelAll() { memberDelAll(tempSensors_, &Sb820Config::tempSensorNotify); }
void Sb820Config::tempSensorNotify(Sb820TempInput input) {
    memberNotify(AttrId::tempSensor, input, &NotifieeConst::onTempSensor);
}

// Announces the key with the collection's keyed callback.
template <class Key>
void Sb820Config::memberNotify(Kiv::AttributeId id, std::type_identity_t<Key> key, void (NotifieeConst::*onKey)(Key)) {
    // Key is deduced from the callback alone: onGpo makes it a reference to the name, onTempSensor
    // a plain input value. The one-parameter signature also selects onGpo(name) over onGpo().
    // Capturing by reference is enough because delivery finishes before this returns.
    Kiv::announce(this, notifiees_, id, [&key, onKey](NotifieeConst& n) { (n.*onKey)(key); });
}

// ---- fanController

Kiv::Ptr<FanController> Sb820Config::fanControllerIs(Kiv::Name name) {
    // The name is all that is compared, so repeating it never yields a fresh controller; that
    // takes fanControllerDel first.
    if (fanController_ && fanController_->name() == name) return fanController_;
    auto self = Kiv::countedThis(this);
    // Made before the old controller is let go: if the constructor throws,
    // nothing has changed.
    Kiv::Ptr<FanController> made = newFanController(std::move(name));
    // Same order as in hamIs: the new controller is in place before the old one is unlinked and
    // observers are called.
    Kiv::Ptr<FanController> old = std::exchange(fanController_, made);
    if (old) old->parentIs(nullptr);
    Kiv::deliverNotification(notifiees_, AttrId::fanController, [](NotifieeConst& n) { n.onFanController(); });
    return made;
}

Kiv::Ptr<FanController> Sb820Config::newFanController(Kiv::Name name) {
    auto self = Kiv::countedThis(this);   // a configuration nobody holds yet survives parentIs
    Kiv::Ptr<FanController> c(new FanController(std::move(name)));
    c->parentAttrIdIs(AttrId::fanController);
    c->parentIs(self.ptr());
    return c;
}

Kiv::Ptr<FanController> Sb820Config::fanControllerDel() {
    auto self = Kiv::countedThis(this);
    // The local takes over the reference, so the controller outlives the announcement even when
    // nobody else holds it.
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
    Kiv::announce(this, notifiees_, AttrId::opMode, [](NotifieeConst& n) { n.onOpMode(); });
}

void Sb820Config::configReadyIs(bool configReady) {
    if (configReady == configReady_) return;
    configReady_ = configReady;
    // An observer may set the flag again from its callback. If one answers true with
    // configReadyIs(false), the nested round completes first, and observers still waiting in the
    // outer round then read false.
    Kiv::announce(this, notifiees_, AttrId::configReady, [](NotifieeConst& n) { n.onConfigReady(); });
}

void Sb820Config::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    // Made after the change: clearing the flag of an object nobody holds
    // must leave it to its next holder, not delete it here.
    Kiv::PtrInterface::isNondestructingIs(nondestructing);
    Kiv::announce(this, notifiees_, AttrId::isNondestructing, [](NotifieeConst& n) { n.onIsNondestructing(); });
}

void Sb820Config::zeroReferencesIs(bool) {
    Kiv::announce(this, notifiees_, AttrId::zeroReferences, [](NotifieeConst& n) { n.onZeroReferences(); });
}

Kiv::String8 Sb820Config::attributeString(Kiv::AttributeId id) const {
    // Rows of attrTable answer first, so 263 gives "opMode"; the base class is asked only when
    // they do not.
    return Kiv::ownAttrNameOr(attrTable, Kiv::firstOwnIdOnEntity, id,
                              [&] { return Kiv::Entity::attributeString(id); });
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
    // Null when the observer has no configuration, which gives the empty text.
    Sb820Config const* config = ConfigBinding::notifierOf(*this);
    return config ? Kiv::String8(config->name()) : Kiv::String8();
}

Sb820Config::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
