// Hardware::Sb820::Sb820Config: the root of one SB820 chip's configuration.
//
// It holds the chip's PCI register window (ham), three keyed collections
// (gpo and ledBlock by name, tempSensor by input), at most one fan
// controller, and two plain settings (opMode, configReady).
//
// Guarantees:
//   - every change is announced synchronously to the registered
//     Sb820Config::NotifieeConst observers (state adapters first, then
//     ordinary observers in binding order); setting a value to its current
//     value, re-creating a member with the same arguments, or deleting an
//     absent key announces nothing;
//   - re-creating a member under an existing key with any other argument
//     raises Kiv::NameInUseException and changes nothing;
//   - a child whose constructor throws is not inserted, and the exception
//     reaches the caller; an observer's exception never does (the observer
//     is told through onNotificationException with the attribute id);
//   - when the last holder lets go, the configuration deletes ham, every
//     gpo, ledBlock and tempSensor member, then the fan controller,
//     announcing each as the delete operations do, while it is still whole
//     (after onZeroReferences); an observer that keeps a reference then keeps
//     the configuration, emptied. The destructor itself announces nothing: it
//     lets go of what is left and unlinks (does not destroy) the observers;
//   - every operation that announces keeps the configuration alive until it
//     returns, even when an observer drops the last holder meanwhile.
//
// Ownership: the configuration holds one counted reference to every child
// and collection member and is their parent; a child leaves only through a
// delete operation, a replacing hamIs/fanControllerIs, or the configuration's
// destruction, which clear its parent. GpoIterator, LedBlockIterator and
// TempSensorIterator hold the configuration alive; the ...Const iterators
// do not. Observer lists own nothing.
//
// WARNING: single-threaded; callers serialise access to one configuration.
//
//   Kiv::Ptr<Sb820Config> cfg = sb820ConfigFactory("sb820");
//   Kiv::Ptr<Fru::PciHam> w = cfg->hamIs("sb820", 0, 4096, resourceFile, "sb820", statusDir,
//                                        address, pciId, false);
//   cfg->gpoIs("fan0", output, w, 5, activeHi);        // observers get onGpo("fan0")
//   cfg->gpoIs("fan0", output, w, 5, activeHi);        // same member, nothing announced
//   cfg->gpoIs("fan0", input, w, 5, activeHi);         // Kiv::NameInUseException
//   for (auto i = cfg->gpoIterConst(); i.ptr(); ++i) use(*i);
//   cfg->gpoDelAll();                                   // one onGpo(name) per member
#pragma once

#include "entities/FanController.h"
#include "entities/LedBlock.h"
#include "entities/Sb820TempSensor.h"
#include "gpo/Sb820Gpo.h"
#include "values/Direction.h"
#include "values/Export.h"
#include "values/OperationalMode.h"
#include "values/Polarity.h"
#include "values/Sb820TempInput.h"

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/Ham.h>
#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/AttrTable.h>
#include <Kiv/Entity.h>
#include <Kiv/HashMap.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <type_traits>

namespace Hardware::Sb820 {

class HWSB820_EXPORT Sb820Config : public Kiv::Entity {
public:
    class NotifieeConst;
    class Notifiee;
    class KivNboAttrLogSa;   // replication/
    // The type's descriptor, made on first use (reflection/ defines these).
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const override;

    // Attribute ids of the type, shared by reflection and replication.
    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId ham = 258;
        static constexpr Kiv::AttributeId gpo = 259;
        static constexpr Kiv::AttributeId ledBlock = 260;
        static constexpr Kiv::AttributeId tempSensor = 261;
        static constexpr Kiv::AttributeId fanController = 262;
        static constexpr Kiv::AttributeId opMode = 263;
        static constexpr Kiv::AttributeId configReady = 264;
    };
    // The type's own rows, in registration order (Kiv::Entity's come first).
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::isNondestructing, "isNondestructing", Kiv::AttrKind::nondestructing, "Kiv::Builtin<bool>"},
        {AttrId::kivHasAttrLogInterface, "kivHasAttrLogInterface", Kiv::AttrKind::boolFunction, "Kiv::Builtin<bool>"},
        {AttrId::ham, "ham", Kiv::AttrKind::ownedSingleton, "Fru::PciHam"},
        {AttrId::gpo, "gpo", Kiv::AttrKind::ownedCollection, "Hardware::Sb820::Sb820Gpo"},
        {AttrId::ledBlock, "ledBlock", Kiv::AttrKind::ownedCollection, "Hardware::Sb820::LedBlock"},
        {AttrId::tempSensor, "tempSensor", Kiv::AttrKind::ownedCollection, "Hardware::Sb820::Sb820TempSensor"},
        {AttrId::fanController, "fanController", Kiv::AttrKind::ownedSingleton, "Hardware::Sb820::FanController"},
        {AttrId::opMode, "opMode", Kiv::AttrKind::settableValue, "Hardware::Sb820::OperationalMode"},
        {AttrId::configReady, "configReady", Kiv::AttrKind::settableValue, "Kiv::Builtin<bool>"},
    };

    using GpoMap = Kiv::HashMap<Sb820Gpo, Kiv::Name>;
    using LedBlockMap = Kiv::HashMap<LedBlock, Kiv::Name>;
    using TempSensorMap = Kiv::HashMap<Sb820TempSensor, Sb820TempInput>;

    // The iterators of the collections. An iterator keeps its current member
    // alive and continues correctly after that member was deleted. The
    // mutable ones also hold a counted reference to the configuration; the
    // constant ones are the maps' own.
    template <class Map>
    class MemberIterator : public Map::Iterator {
    public:
        MemberIterator() = default;
        Sb820Config* config() const { return config_.ptr(); }
    private:
        friend class Sb820Config;
        MemberIterator(typename Map::Iterator const& i, Sb820Config* config) : Map::Iterator(i), config_(config) {}
        Kiv::Ptr<Sb820Config> config_;
    };
    using GpoIterator = MemberIterator<GpoMap>;
    using GpoIteratorConst = GpoMap::IteratorConst;
    using LedBlockIterator = MemberIterator<LedBlockMap>;
    using LedBlockIteratorConst = LedBlockMap::IteratorConst;
    using TempSensorIterator = MemberIterator<TempSensorMap>;
    using TempSensorIteratorConst = TempSensorMap::IteratorConst;

    // No ham, empty collections, no fan controller, normalMode, not ready.
    explicit Sb820Config(Kiv::Name name);
    ~Sb820Config() override;

    // Readers. Lookups return null when there is no such member.
    Kiv::Ptr<Fru::PciHam> ham() const { return ham_; }
    Kiv::Ptr<Sb820Gpo> gpo(Kiv::Name const& name) const { return Kiv::Ptr<Sb820Gpo>(gpos_.find(name)); }
    std::uint32_t gpos() const { return gpos_.members(); }
    GpoIterator gpoIter() { return GpoIterator(gpos_.iterator(), this); }
    GpoIteratorConst gpoIterConst() const { return gpos_.iteratorConst(); }
    Kiv::Ptr<LedBlock> ledBlock(Kiv::Name const& name) const { return Kiv::Ptr<LedBlock>(ledBlocks_.find(name)); }
    std::uint32_t ledBlocks() const { return ledBlocks_.members(); }
    LedBlockIterator ledBlockIter() { return LedBlockIterator(ledBlocks_.iterator(), this); }
    LedBlockIteratorConst ledBlockIterConst() const { return ledBlocks_.iteratorConst(); }
    Kiv::Ptr<Sb820TempSensor> tempSensor(Sb820TempInput input) const {
        return Kiv::Ptr<Sb820TempSensor>(tempSensors_.find(input));
    }
    std::uint32_t tempSensors() const { return tempSensors_.members(); }
    TempSensorIterator tempSensorIter() { return TempSensorIterator(tempSensors_.iterator(), this); }
    TempSensorIteratorConst tempSensorIterConst() const { return tempSensors_.iteratorConst(); }
    // Reflection's view of the maps: each one's modification counter (raised
    // by every insertion and removal) and a constant iterator at a key (at
    // the end when the key is absent).
    std::uint32_t gpoModifications() const { return gpos_.modificationCount(); }
    std::uint32_t ledBlockModifications() const { return ledBlocks_.modificationCount(); }
    std::uint32_t tempSensorModifications() const { return tempSensors_.modificationCount(); }
    GpoIteratorConst gpoIterConst(Kiv::Name const& name) const { return gpos_.iteratorConst(name); }
    LedBlockIteratorConst ledBlockIterConst(Kiv::Name const& name) const { return ledBlocks_.iteratorConst(name); }
    TempSensorIteratorConst tempSensorIterConst(Sb820TempInput input) const { return tempSensors_.iteratorConst(input); }
    Kiv::Ptr<FanController> fanController() const { return fanController_; }
    OperationalMode opMode() const { return opMode_; }
    bool configReady() const { return configReady_; }

    // The window: the existing one when all nine arguments repeat it;
    // otherwise a new one replaces it (the old one is made parentless) and
    // onHam() is announced.
    Kiv::Ptr<Fru::PciHam> hamIs(Kiv::Name name, unsigned int offset, unsigned int size, Kiv::String8 filename,
                                Kiv::Name deviceName, Kiv::String8 pciDeviceStatusDirName,
                                Inventory::PciAddress const& address, Inventory::PciId pciId,
                                bool terminateOnHardwareRemoval);
    // The removed window, or null (nothing announced).
    Kiv::Ptr<Fru::PciHam> hamDel();

    // Collection members: the existing member when the key is present and
    // every argument repeats it (nothing announced); Kiv::NameInUseException
    // when one differs; otherwise a new member, announced with its key.
    Kiv::Ptr<Sb820Gpo> gpoIs(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> const& ham,
                             unsigned int offset, Polarity polarity);
    Kiv::Ptr<LedBlock> ledBlockIs(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                  Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig);
    Kiv::Ptr<Sb820TempSensor> tempSensorIs(
        Hardware::SensorId localId, Hardware::SensorId globalId,
        Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
        Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus, Sb820TempInput tempInput);

    // Deletion: the removed member, made parentless and announced, or null
    // (nothing announced). By iterator: the iterator's member (null at the
    // end, for an iterator of another configuration, or once the member has
    // left the collection, even if its key was taken again); the iterator stays
    // on it and advancing continues with the next member.
    Kiv::Ptr<Sb820Gpo> gpoDel(Kiv::Name const& name);
    Kiv::Ptr<Sb820Gpo> gpoDel(GpoIterator& i);
    Kiv::Ptr<LedBlock> ledBlockDel(Kiv::Name const& name);
    Kiv::Ptr<LedBlock> ledBlockDel(LedBlockIterator& i);
    Kiv::Ptr<Sb820TempSensor> tempSensorDel(Sb820TempInput input);
    Kiv::Ptr<Sb820TempSensor> tempSensorDel(TempSensorIterator& i);
    // Delete every member in iteration order, announcing each.
    void gpoDelAll();
    void ledBlockDelAll();
    void tempSensorDelAll();
    // Announce an in-place change of the member with that key.
    void gpoNotify(Kiv::Name const& name);
    void ledBlockNotify(Kiv::Name const& name);
    void tempSensorNotify(Sb820TempInput input);

    // The controller: the existing one when the name is its name; otherwise a
    // new one replaces it (the old one is made parentless), announced.
    Kiv::Ptr<FanController> fanControllerIs(Kiv::Name name);
    // The removed controller, or null (nothing announced).
    Kiv::Ptr<FanController> fanControllerDel();

    // Store and announce, unless the value is the current one. The mode is
    // not range checked: any word is kept.
    void opModeIs(OperationalMode opMode);
    void configReadyIs(bool configReady);

    // Announces onIsNondestructing() when the state changes.
    void isNondestructingIs(bool nondestructing) override;
    // Announces onZeroReferences(), whatever the argument.
    void zeroReferencesIs(bool zero) override;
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

    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }

    // Its generic interface: reflection/, private to the library.
    class GenericIf_;

protected:
    // The last holder has gone: ham, every member and the fan controller are
    // deleted here, announced, while the configuration is whole. An observer
    // that keeps a reference keeps the (now empty) configuration.
    void lastReferenceGone() override;

private:
    // The operations the three keyed collections share, written once; the
    // public gpo..., ledBlock... and tempSensor... operations are these, with
    // the collection's map and its announcement (gpoNotify, ...).
    template <class T, class Key>
    void memberInsert(Kiv::HashMap<T, Key>& map, Kiv::Ptr<T> const& member, Kiv::AttributeId id,
                      std::uint32_t hash);
    template <class T, class Key, class Notify>
    Kiv::Ptr<T> memberDel(Kiv::HashMap<T, Key>& map, Key const& key, Notify notify);
    template <class T, class Key, class Notify>
    Kiv::Ptr<T> memberDel(Kiv::HashMap<T, Key>& map, Key const& key, std::uint32_t hash, Notify notify);
    template <class T, class Key, class Notify>
    Kiv::Ptr<T> memberDel(Kiv::HashMap<T, Key>& map, MemberIterator<Kiv::HashMap<T, Key>>& i, Notify notify);
    template <class T, class Key, class Notify>
    void memberDelAll(Kiv::HashMap<T, Key>& map, Notify notify);
    template <class Key>
    void memberNotify(Kiv::AttributeId id, std::type_identity_t<Key> key, void (NotifieeConst::*onKey)(Key));

    // Lets every child go without a word: what is left when the destructor runs.
    void childrenUnlinked();

    // The makers: each allocates one child, gives it its parent attribute
    // id, inserts it (collections) and makes this configuration its parent.
    Kiv::Ptr<Fru::PciHam> newHam(Kiv::Name name, unsigned int offset, unsigned int size, Kiv::String8 filename,
                                 Kiv::Name deviceName, Kiv::String8 pciDeviceStatusDirName,
                                 Inventory::PciAddress const& address, Inventory::PciId pciId,
                                 bool terminateOnHardwareRemoval);
    // hash: GpoMap::keyHash(name), which gpoIs has computed for its find.
    Kiv::Ptr<Sb820Gpo> newGpo(Kiv::Name name, Direction direction, Kiv::Ptr<Fru::Ham> const& ham, unsigned int offset,
                              Polarity polarity, std::uint32_t hash);
    Kiv::Ptr<LedBlock> newLedBlock(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                   Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig);
    Kiv::Ptr<Sb820TempSensor> newTempSensor(
        Hardware::SensorId localId, Hardware::SensorId globalId,
        Kiv::Ptr<Environment::Temperature::TempSensorConfig> const& tempSensorEnvConfig,
        Kiv::Ptr<Environment::Temperature::TempSensorStatus> const& tempSensorEnvStatus, Sb820TempInput tempInput);
    Kiv::Ptr<FanController> newFanController(Kiv::Name name);

    Kiv::Ptr<Fru::PciHam> ham_;
    GpoMap gpos_;
    LedBlockMap ledBlocks_;
    TempSensorMap tempSensors_;
    Kiv::Ptr<FanController> fanController_;
    OperationalMode opMode_ = normalMode;
    bool configReady_ = false;
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
};

// A new configuration with that name.
HWSB820_EXPORT Kiv::Ptr<Sb820Config> sb820ConfigFactory(Kiv::Name name);

// An observer of one Sb820Config. Binding it to an object of any other type
// leaves it without a notifier and on no list. Callbacks default to nothing;
// a subclass that overrides one of a pair of overloads (onGpo(name) and
// onGpo()) brings the other into scope with a using-declaration.
class HWSB820_EXPORT Sb820Config::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    NotifieeConst() = default;
    // Leaves the notifier's list.
    ~NotifieeConst() override;

    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) override;
    void isRegisteredNotifieeIs(bool registered) const override;
    // The notifier's name, or the empty text.
    Kiv::String8 name() const override;

    virtual void onIsNondestructing() {}
    virtual void onHam() {}
    // A member was created, deleted or changed in place; the name is valid
    // for the call only.
    virtual void onGpo(Kiv::Name const& /*name*/) {}
    // Not delivered by the configuration: the framework's keyed-notification hooks.
    virtual void onGpokivImmediate() {}
    virtual void onGpo() {}
    virtual void onLedBlock(Kiv::Name const& /*name*/) {}
    virtual void onLedBlockkivImmediate() {}
    virtual void onLedBlock() {}
    virtual void onTempSensor(Sb820TempInput /*input*/) {}
    virtual void onTempSensorkivImmediate() {}
    virtual void onTempSensor() {}
    virtual void onFanController() {}
    virtual void onOpMode() {}
    virtual void onConfigReady() {}

    // Per-collection state of the framework's keyed-notification handling
    // (the last key and a count); the configuration only constructs them.
    Kiv::String8 kivGpoKey;
    std::uint32_t kivGpoCount = 0;
    Kiv::String8 kivLedBlockKey;
    std::uint32_t kivLedBlockCount = 0;
    std::uint32_t kivTempSensorKey = 0;
    std::uint32_t kivTempSensorCount = 0;

    NotifieeConst* kivListNext_ = nullptr;   // the notifier's list link
};

class HWSB820_EXPORT Sb820Config::Notifiee : public Sb820Config::NotifieeConst {
public:
    ~Notifiee() override;
};

// ---- the shared collection operations

// Gives the new member its parent attribute id, inserts it (hash is the
// map's keyHash of its key) and makes this configuration its parent.
template <class T, class Key>
void Sb820Config::memberInsert(Kiv::HashMap<T, Key>& map, Kiv::Ptr<T> const& member, Kiv::AttributeId id,
                               std::uint32_t hash) {
    auto self = Kiv::countedThis(this);   // a configuration nobody holds yet survives parentIs
    member->parentAttrIdIs(id);
    map.insert(member, hash);
    member->parentIs(self.ptr());
}

// Removes the member, makes it parentless and announces its key; null and
// nothing announced when there is none.
template <class T, class Key, class Notify>
Kiv::Ptr<T> Sb820Config::memberDel(Kiv::HashMap<T, Key>& map, Key const& key, Notify notify) {
    return memberDel(map, key, map.keyHash(key), notify);
}

// As above; hash is map.keyHash(key), computed once by the caller.
template <class T, class Key, class Notify>
Kiv::Ptr<T> Sb820Config::memberDel(Kiv::HashMap<T, Key>& map, Key const& key, std::uint32_t hash, Notify notify) {
    auto self = Kiv::countedThis(this);
    Kiv::Ptr<T> member = map.remove(key, hash);
    if (!member) return nullptr;
    member->parentIs(nullptr);
    (this->*notify)(member->fwkKey());
    return member;
}

// The iterator's member; the iterator stays on it, and its advance goes on
// from there. Null at the end, for another configuration's iterator, and
// once the member has gone: a newcomer under its key is not the iterator's.
template <class T, class Key, class Notify>
Kiv::Ptr<T> Sb820Config::memberDel(Kiv::HashMap<T, Key>& map, MemberIterator<Kiv::HashMap<T, Key>>& i,
                                   Notify notify) {
    if (!i.ptr() || i.config() != this || map.find(i->fwkKey()) != i.ptr()) return nullptr;
    return memberDel(map, i->fwkKey(), notify);
}

// Deletes every member in iteration order, announcing each. The walk keeps
// the configuration alive: an observer may drop its last holder from any of
// the announcements, and the map must outlive the walk.
template <class T, class Key, class Notify>
void Sb820Config::memberDelAll(Kiv::HashMap<T, Key>& map, Notify notify) {
    auto self = Kiv::countedThis(this);
    // The map's iterator holds its member and moves on correctly once the
    // member has gone.
    for (auto i = map.iterator(); i.ptr(); ++i) memberDel(map, i->fwkKey(), notify);
}

} // namespace Hardware::Sb820
