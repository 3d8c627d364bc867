/*
 * Drives an Sb820Config through generic attribute operations, with attributes chosen by id and
 * arguments passed as generic values. attributeOp() picks the attribute, then the operation,
 * unpacks the arguments, calls the typed method on the config and wraps the result with this
 * interface's own constness. Iteration over the three collections keeps a typed iterator on the
 * heap behind a void pointer, and the attribute id is what recovers its type. In the other
 * direction, the adapter takes the config's notifications and passes them to the generic
 * interface, storing the key first where a collection member is concerned.
 */
#include "reflection/internal/Sb820ConfigGenericIf.h"

#include <Kiv/ValueGenericIf.h>

namespace Hardware::Sb820 {

using namespace internal;
using GI = Sb820Config::GenericIf_;

namespace {

KivType* nameType() { return Kiv::Builtin<Kiv::Name>::_fwkType(); }
KivType* u32Type() { return Kiv::Builtin<unsigned int>::_fwkType(); }

// The keys and members of the three collections, by attribute id.
bool isCollection(AttributeId id) {
    // The helpers that switch on a collection id treat every id other than gpo and ledBlock as
    // tempSensor. This test, or the case labels in attributeOp(), must therefore come before them.
    // A fourth collection has to be added here and in each of those switches.
    return id == Sb820Config::AttrId::gpo || id == Sb820Config::AttrId::ledBlock ||
           id == Sb820Config::AttrId::tempSensor;
}
char const* collectionName(AttributeId id) {
    switch (id) {
    case Sb820Config::AttrId::gpo: return "gpo";
    case Sb820Config::AttrId::ledBlock: return "ledBlock";
    default: return "tempSensor";
    }
}
char const* keyName(AttributeId id) { return id == Sb820Config::AttrId::tempSensor ? "tempInput" : "name"; }

// Unpacks the key with the type its collection uses, Kiv::Name for gpo and ledBlock and
// Sb820TempInput for tempSensor, and returns the member as the common base pointer. Both read and
// contains go through here, so they look a key up in the same way.
Kiv::PtrInterface* memberOf(Sb820Config const& c, AttributeId id, GenericIf const* key) {
    switch (id) {
    case Sb820Config::AttrId::gpo: return c.gpo(requiredValue<Kiv::Name>(key, "name", nameType())).ptr();
    case Sb820Config::AttrId::ledBlock: return c.ledBlock(requiredValue<Kiv::Name>(key, "name", nameType())).ptr();
    default:
        return c.tempSensor(requiredValue<Sb820TempInput>(key, "tempInput", _fwkType_Sb820TempInput())).ptr();
    }
}

// The heap iterators of the iteration records.
template <class F>
decltype(auto) onIterator(GenericIf::AttributeIteratorConst const& it, F&& f) {
    // The casts are valid because the same id chose the concrete iterator type when it was
    // allocated. Callers must have ruled out other ids and a null iterator first. The return type
    // is deduced, so f has to return the same type for all three iterator types.
    switch (it.attrId()) {
    case Sb820Config::AttrId::gpo: return f(*static_cast<Sb820Config::GpoIteratorConst*>(it.iterator()));
    case Sb820Config::AttrId::ledBlock: return f(*static_cast<Sb820Config::LedBlockIteratorConst*>(it.iterator()));
    default: return f(*static_cast<Sb820Config::TempSensorIteratorConst*>(it.iterator()));
    }
}

} // namespace

Ptr<GenericIf> GI::make(Sb820Config* config, bool isConst) {
    if (!config) return nullptr;
    return activated(new GI(config, isConst));
}

// Builds a new config from its one argument, the name. The arguments are closed with end() before
// the factory runs, the factory's result passes through validPtr() before it is wrapped, and the
// wrapper is made non-const.
Ptr<GenericIf> GI::fromArguments(GenericIf const* arguments) {
    Arguments args(arguments, "Sb820Config");
    Kiv::Name name = args.value<Kiv::Name>("name", nameType());
    args.end();
    return make(Kiv::validPtr(sb820ConfigFactory(name)).ptr(), false);
}

// The type's own attribute table is asked first; the base class resolves names that the table does
// not have.
AttributeId GI::attributeId(String8 const& name) const {
    if (Kiv::KivAttr* a = valueType()->attrTable()->attr(name)) return a->id();
    return Kiv::GenericIfEntity::attributeId(name);
}

Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    // Stands ahead of the dispatch so that the single check covers every attribute below,
    // including those handed to the base class.
    refuseIfConstAndModifying(op.opId);
    Sb820Config* c = object();
    bool const k = isConst();
    switch (op.attrId) {
    case AttrId::ham:
    case AttrId::fanController: {
        // Both attributes hold a single object, so they share the key check, read and delete, and
        // differ in their write arguments.
        bool const isHam = op.attrId == AttrId::ham;
        char const* name = isHam ? "ham" : "fanController";
        if (key) Kiv::throwBadIndexAttrException(name);
        // The cast to Kiv::PtrInterface gives both arms of the conditional a common type; two
        // unrelated pointer types would not compile.
        if (op.opId == Op::read)
            return KivType::genericIf(isHam ? static_cast<Kiv::PtrInterface*>(c->ham().ptr()) : c->fanController().ptr(), k);
        if (op.opId == Op::write) {
            Arguments args(value.ptr(), name);
            if (!isHam) {
                Kiv::Name n = args.value<Kiv::Name>("name", nameType());
                args.end();
                return KivType::genericIf(c->fanControllerIs(n).ptr(), k);
            }
            // Each argument is taken in its own statement, which fixes the order of extraction;
            // inside one call's argument list C++ would leave that order unspecified. end()
            // follows the last one, before the config is changed.
            Kiv::Name n = args.value<Kiv::Name>("name", nameType());
            unsigned int offset = args.value<unsigned int>("offset", u32Type());
            unsigned int size = args.value<unsigned int>("size", u32Type());
            String8 filename = args.value<String8>("filename", Kiv::Builtin<String8>::_fwkType());
            Kiv::Name deviceName = args.value<Kiv::Name>("deviceName", nameType());
            String8 statusDir = args.value<String8>("pciDeviceStatusDirName", Kiv::Builtin<String8>::_fwkType());
            Inventory::PciAddress address = args.value<Inventory::PciAddress>("address", Inventory::PciAddress::_fwkType());
            Inventory::PciId pciId = args.value<Inventory::PciId>("pciId", Inventory::PciId::_fwkType());
            bool terminate = args.value<bool>("terminateOnHardwareRemoval", Kiv::Builtin<bool>::_fwkType());
            args.end();
            return KivType::genericIf(
                c->hamIs(n, offset, size, filename, deviceName, statusDir, address, pciId, terminate).ptr(), k);
        }
        if (op.opId == Op::del)
            return KivType::genericIf(isHam ? static_cast<Kiv::PtrInterface*>(c->hamDel().ptr()) : c->fanControllerDel().ptr(), k);
        // This call has to leave by throwing: no break follows, so a return would let control run
        // on into the collection cases.
        Kiv::throwOpNotSupportedException(name, op.opId, false);
    }
    case AttrId::gpo:
    case AttrId::ledBlock:
    case AttrId::tempSensor: {
        AttributeId const id = op.attrId;
        char const* name = collectionName(id);
        switch (op.opId) {
        case Op::read: return KivType::genericIf(memberOf(*c, id, key.ptr()), k);
        case Op::count:
            return u32If(id == AttrId::gpo ? c->gpos() : id == AttrId::ledBlock ? c->ledBlocks() : c->tempSensors(), k);
        case Op::modifications:
            return u32If(id == AttrId::gpo        ? c->gpoModifications()
                         : id == AttrId::ledBlock ? c->ledBlockModifications()
                                                  : c->tempSensorModifications(),
                         k);
        // A key counts as contained when its lookup gives a non-null member.
        case Op::contains: return boolIf(memberOf(*c, id, key.ptr()) != nullptr, k);
        case Op::write: {
            // A new member's key is among its own arguments ("name", or "tempInput" for a sensor),
            // so a separate key is refused.
            if (key) Kiv::throwBadIndexAttrException(name);
            Arguments args(value.ptr(), name);
            if (id == AttrId::gpo) {
                Kiv::Name n = args.value<Kiv::Name>("name", nameType());
                Direction direction = args.value<Direction>("direction", _fwkType_Direction());
                Ptr<Fru::Ham> ham = args.ref<Fru::Ham>("ham", Fru::Ham::_fwkType());
                unsigned int offset = args.value<unsigned int>("offset", u32Type());
                Polarity polarity = args.value<Polarity>("polarity", _fwkType_Polarity());
                args.end();
                return KivType::genericIf(c->gpoIs(n, direction, ham, offset, polarity).ptr(), k);
            }
            if (id == AttrId::ledBlock) {
                Kiv::Name n = args.value<Kiv::Name>("name", nameType());
                unsigned int red = args.value<unsigned int>("redOffset", u32Type());
                unsigned int green = args.value<unsigned int>("greenOffset", u32Type());
                auto ledConfig = args.ref<Hardware::Led::LedConfig>("ledConfig", Hardware::Led::LedConfig::_fwkType());
                args.end();
                return KivType::genericIf(c->ledBlockIs(n, red, green, ledConfig).ptr(), k);
            }
            // Reached for tempSensor alone, as the two branches above return. The member's key,
            // tempInput, is the last of the five arguments.
            auto localId = args.value<Hardware::SensorId>("localId", Hardware::SensorId::_fwkType());
            auto globalId = args.value<Hardware::SensorId>("globalId", Hardware::SensorId::_fwkType());
            auto envConfig = args.ref<Environment::Temperature::TempSensorConfig>(
                "tempSensorEnvConfig", Environment::Temperature::TempSensorConfig::_fwkType());
            auto envStatus = args.ref<Environment::Temperature::TempSensorStatus>(
                "tempSensorEnvStatus", Environment::Temperature::TempSensorStatus::_fwkType());
            Sb820TempInput input = args.value<Sb820TempInput>("tempInput", _fwkType_Sb820TempInput());
            args.end();
            return KivType::genericIf(c->tempSensorIs(localId, globalId, envConfig, envStatus, input).ptr(), k);
        }
        // Unlike write, delete needs the key, unpacked with the collection's key type. What the
        // typed delete method returns is wrapped and handed back.
        case Op::del:
            if (id == AttrId::gpo)
                return KivType::genericIf(c->gpoDel(requiredValue<Kiv::Name>(key.ptr(), "name", nameType())).ptr(), k);
            if (id == AttrId::ledBlock)
                return KivType::genericIf(
                    c->ledBlockDel(requiredValue<Kiv::Name>(key.ptr(), "name", nameType())).ptr(), k);
            return KivType::genericIf(
                c->tempSensorDel(requiredValue<Sb820TempInput>(key.ptr(), "tempInput", _fwkType_Sb820TempInput())).ptr(),
                k);
        default: Kiv::throwOpNotSupportedException(name, op.opId, false);
        }
    }
    // These are plain values, not objects: read wraps the current value, write takes a single
    // required value instead of named arguments, and there is no delete.
    case AttrId::opMode:
    case AttrId::configReady: {
        bool const isMode = op.attrId == AttrId::opMode;
        char const* name = isMode ? "opMode" : "configReady";
        if (key) Kiv::throwBadIndexAttrException(name);
        if (op.opId == Op::read)
            return isMode ? valueIf(_fwkType_OperationalMode(), c->opMode(), k) : boolIf(c->configReady(), k);
        if (op.opId == Op::write) {
            if (isMode)
                c->opModeIs(requiredValue<OperationalMode>(value.ptr(), name, _fwkType_OperationalMode()));
            else
                c->configReadyIs(requiredValue<bool>(value.ptr(), name, Kiv::Builtin<bool>::_fwkType()));
            // Setting a value creates no object, so there is nothing to wrap.
            return nullptr;
        }
        Kiv::throwOpNotSupportedException(name, op.opId, false);
    }
    default: return Kiv::GenericIfEntity::attributeOp(op, key, value);
    }
}

// ---- iteration

GI::AttributeIteratorConst GI::attributeIteratorConst(AttributeId id) const {
    if (!isCollection(id)) return GenericIf::attributeIteratorConst(id);
    Sb820Config const* c = object();
    // The typed iterator is copied to the heap and its address stored without a type, next to the
    // id that identifies it. It lives until attributeIterator_iterDel() deletes it, and each clone
    // needs its own delete.
    void* iterator = id == AttrId::gpo        ? static_cast<void*>(new GpoIteratorConst(c->gpoIterConst()))
                     : id == AttrId::ledBlock ? static_cast<void*>(new LedBlockIteratorConst(c->ledBlockIterConst()))
                                              : static_cast<void*>(new TempSensorIteratorConst(c->tempSensorIterConst()));
    return AttributeIteratorConst(Ptr<GenericIf const>(this), id, iterator);
}

GI::AttributeIteratorConst GI::attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const& key) const {
    if (!isCollection(id)) return Kiv::GenericIfEntity::attributeIteratorKeyConst(id, key);
    Sb820Config const* c = object();
    void* iterator;
    // Same pairing of id and iterator type as in the unkeyed version, but the typed iterator is
    // obtained from the given key.
    if (id == AttrId::tempSensor)
        iterator = new TempSensorIteratorConst(
            c->tempSensorIterConst(requiredValue<Sb820TempInput>(key.ptr(), keyName(id), _fwkType_Sb820TempInput())));
    else if (id == AttrId::gpo)
        iterator = new GpoIteratorConst(c->gpoIterConst(requiredValue<Kiv::Name>(key.ptr(), "name", nameType())));
    else
        iterator = new LedBlockIteratorConst(c->ledBlockIterConst(requiredValue<Kiv::Name>(key.ptr(), "name", nameType())));
    return AttributeIteratorConst(Ptr<GenericIf const>(this), id, iterator);
}

Ptr<GenericIf> GI::attributeIterator_iterObj(AttributeIteratorConst& it) {
    // The null test matters as much as the id: after iterDel the record still carries a collection
    // id but no iterator, and onIterator() would dereference it.
    if (!isCollection(it.attrId()) || !it.iterator()) return Kiv::GenericIfEntity::attributeIterator_iterObj(it);
    return onIterator(it, [&](auto& i) {
        // The iterator yields const members while the wrapper takes a non-const pointer, hence the
        // const_cast. Passing isConst() on makes the member's wrapper as restricted as this one.
        return KivType::genericIf(const_cast<Kiv::PtrInterface*>(static_cast<Kiv::PtrInterface const*>(i.ptr())),
                                  isConst());
    });
}

Ptr<GenericIf const> GI::attributeIterator_iterObj(AttributeIteratorConst const& it) const {
    if (!isCollection(it.attrId()) || !it.iterator()) return Kiv::GenericIfEntity::attributeIterator_iterObj(it);
    return onIterator(it, [&](auto& i) {
        return Ptr<GenericIf const>(KivType::genericIf(
            const_cast<Kiv::PtrInterface*>(static_cast<Kiv::PtrInterface const*>(i.ptr())), isConst()));
    });
}

Ptr<GenericIf> GI::attributeIterator_iterInc(AttributeIteratorConst& it) const {
    if (!isCollection(it.attrId()) || !it.iterator()) return Kiv::GenericIfEntity::attributeIterator_iterInc(it);
    // Advances the heap iterator in place, so a record cloned earlier keeps its position. The new
    // member is fetched separately through iterObj.
    onIterator(it, [](auto& i) { ++i; });
    return nullptr;
}

Ptr<GenericIf const> GI::attributeIterator_iterKey(AttributeIteratorConst const& it) const {
    if (!isCollection(it.attrId()) || !it.iterator()) return Kiv::GenericIfEntity::attributeIterator_iterKey(it);
    // At the end of the collection there is no member to ask for a key, so this test must come
    // before the dereferences below.
    if (!attributeIterator_nonNull(it)) return nullptr;
    // Sensors are handled apart because their key is tempInput(), not name(), and has another
    // type.
    if (it.attrId() == AttrId::tempSensor) {
        auto& i = *static_cast<TempSensorIteratorConst*>(it.iterator());
        return Ptr<GenericIf const>(valueIf(_fwkType_Sb820TempInput(), i->tempInput(), isConst()));
    }
    Kiv::Name const name = onIterator(it, [](auto& i) { return Kiv::Name(i->name()); });
    return Ptr<GenericIf const>(valueIf(nameType(), name, isConst()));
}

void* GI::attributeIterator_iterClone(AttributeIteratorConst const& it) const {
    if (!isCollection(it.attrId()) || !it.iterator()) return Kiv::GenericIfEntity::attributeIterator_iterClone(it);
    // decltype recovers the concrete iterator type, so the copy matches what the id promises. The
    // explicit void* return type makes the three instantiations agree, as onIterator() requires.
    return onIterator(it, [](auto& i) -> void* { return new std::remove_reference_t<decltype(i)>(i); });
}

bool GI::attributeIterator_nonNull(AttributeIteratorConst const& it) const {
    if (!isCollection(it.attrId()) || !it.iterator()) return Kiv::GenericIfEntity::attributeIterator_nonNull(it);
    // An iterator whose member pointer is null marks the end of the iteration.
    return onIterator(it, [](auto& i) { return i.ptr() != nullptr; });
}

Ptr<GenericIf> GI::attributeIterator_iterDel(AttributeIteratorConst& it) const {
    if (!isCollection(it.attrId()) || !it.iterator()) return Kiv::GenericIfEntity::attributeIterator_iterDel(it);
    // Deletion goes through the concrete type, since deleting through the void pointer would be
    // undefined. Only then is the record's pointer cleared, because onIterator() still reads it;
    // once cleared, later calls take the base class path.
    onIterator(it, [](auto& i) { delete &i; });
    it.iteratorIs(nullptr);
    return nullptr;
}

// ---- forwarding

std::uint8_t* GI::pendingOf(AttributeId id) {
    switch (id) {
    case AttrId::gpo: return &adapter()->gpoPending;
    case AttrId::ledBlock: return &adapter()->ledBlockPending;
    default: return &adapter()->tempSensorPending;
    }
}

void GI::forwardStoredKey(AttributeId id) {
    // Picks the key type, last key and pending mark that belong together for one collection. The
    // key is read from the adapter, so the adapter must have stored it before calling.
    GenericIf_Adapter_* a = adapter();
    if (id == AttrId::gpo) return forwardKeyed(id, nameType(), a->lastGpo, a->gpoPending);
    if (id == AttrId::ledBlock) return forwardKeyed(id, nameType(), a->lastLedBlock, a->ledBlockPending);
    forwardKeyed(id, _fwkType_Sb820TempInput(), a->lastTempSensor, a->tempSensorPending);
}

using Adapter = GI::GenericIf_Adapter_;

// As in all the handlers below, a notification is dropped when the adapter has no generic
// interface to pass it to.
void Adapter::onIsNondestructing() {
    if (GI* gi = genericIf()) gi->forward(AttrId::isNondestructing);
}
void Adapter::onHam() {
    if (GI* gi = genericIf()) gi->forward(AttrId::ham);
}
void Adapter::onGpo(Kiv::Name const& name) {
    // Stored before forwarding, because forwardStoredKey() gets just the attribute id and reads
    // the key from here. One key is kept per collection: after notifications for "a" and then "b",
    // lastGpo is "b".
    lastGpo = name;
    if (GI* gi = genericIf()) gi->forwardStoredKey(AttrId::gpo);
}
// The form without a key reports the collection as a whole: it goes straight to onAttribute() and
// leaves lastGpo and the pending mark untouched here.
void Adapter::onGpo() {
    if (GI* gi = genericIf()) gi->onAttribute(AttrId::gpo);
}
void Adapter::onLedBlock(Kiv::Name const& name) {
    lastLedBlock = name;
    if (GI* gi = genericIf()) gi->forwardStoredKey(AttrId::ledBlock);
}
void Adapter::onLedBlock() {
    if (GI* gi = genericIf()) gi->onAttribute(AttrId::ledBlock);
}
void Adapter::onTempSensor(Sb820TempInput input) {
    // The sensor key is an Sb820TempInput rather than a name, matching the key type
    // forwardStoredKey() passes for this collection.
    lastTempSensor = input;
    if (GI* gi = genericIf()) gi->forwardStoredKey(AttrId::tempSensor);
}
void Adapter::onTempSensor() {
    if (GI* gi = genericIf()) gi->onAttribute(AttrId::tempSensor);
}
// Single-valued attributes have no key to store, so the id alone is forwarded.
void Adapter::onFanController() {
    if (GI* gi = genericIf()) gi->forward(AttrId::fanController);
}
void Adapter::onOpMode() {
    if (GI* gi = genericIf()) gi->forward(AttrId::opMode);
}
void Adapter::onConfigReady() {
    if (GI* gi = genericIf()) gi->forward(AttrId::configReady);
}

} // namespace Hardware::Sb820
