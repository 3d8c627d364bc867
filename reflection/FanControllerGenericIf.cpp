/*
 * Gives generic access to a FanController by layering one attribute, ham, over the interface of
 * its base type ControllerConfig. Reads and writes of ham are handled here; other attributes and
 * all iteration go to a base interface over the same object. In the other direction, the adapter's
 * callbacks turn the entity's changes into notices on this interface, and for fanConfig the
 * adapter also holds the last key and a pending flag between the two.
 */
#include "reflection/internal/FanControllerGenericIf.h"
#include "reflection/internal/FanControllerType.h"

namespace Hardware::Sb820 {

using namespace internal;
using GI = FanController::GenericIf_;
using Hardware::FanController::ControllerConfig;

Ptr<GenericIf> GI::make(FanController* entity, bool isConst) {
    if (!entity) return nullptr;
    return bound(new GI(entity, isConst), entity);
}

// Obtained anew on each call and not kept. It carries this interface's constness, so delegating
// does not turn const access into modifying access.
Ptr<GenericIf> GI::baseGenericIf() const {
    return Kiv::validPtr(ControllerConfig::_fwkType()->genericIf_(object(), isConst()));
}

// The type's own table is asked first, so a name found there hides the same name in the base.
AttributeId GI::attributeId(String8 const& name) const {
    if (Kiv::KivAttr* a = FanController::_fwkType()->attrTable()->attr(name)) return a->id();
    return baseGenericIf()->attributeId(name);
}

// Constness is checked before the attribute is looked at, so it also covers operations passed on
// to the base. For ham a key is refused even on a read, and an operation other than read or write,
// such as count, throws.
Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    if (op.attrId != AttrId::ham) return baseGenericIf()->attributeOp(op, key, value);
    if (key) Kiv::throwBadIndexAttrException("ham");
    if (op.opId == Op::read) return KivType::genericIf(object()->ham().ptr(), isConst());
    if (op.opId != Op::write) Kiv::throwOpNotSupportedException("ham", op.opId, false);
    object()->hamIs(refOf<Fru::PciHam>(value.ptr(), Fru::PciHam::_fwkType()));
    return nullptr;
}

// Iteration over the base type's collection, through its interface.
GI::AttributeIteratorConst GI::attributeIteratorConst(AttributeId id) const {
    // The base interface lasts only for this statement, so a caller's progress has to travel in
    // the iterator handed to the later calls.
    return baseGenericIf()->attributeIteratorConst(id);
}
GI::AttributeIteratorConst GI::attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const& key) const {
    return baseGenericIf()->attributeIteratorKeyConst(id, key);
}
Ptr<GenericIf> GI::attributeIterator_iterObj(AttributeIteratorConst& it) {
    return baseGenericIf()->attributeIterator_iterObj(it);
}
Ptr<GenericIf const> GI::attributeIterator_iterObj(AttributeIteratorConst const& it) const {
    // Going through a pointer to const selects the const overload, whose result is const too.
    return Ptr<GenericIf const>(baseGenericIf())->attributeIterator_iterObj(it);
}
Ptr<GenericIf> GI::attributeIterator_iterInc(AttributeIteratorConst& it) const {
    return baseGenericIf()->attributeIterator_iterInc(it);
}
Ptr<GenericIf const> GI::attributeIterator_iterKey(AttributeIteratorConst const& it) const {
    return baseGenericIf()->attributeIterator_iterKey(it);
}
void* GI::attributeIterator_iterClone(AttributeIteratorConst const& it) const {
    return baseGenericIf()->attributeIterator_iterClone(it);
}
bool GI::attributeIterator_nonNull(AttributeIteratorConst const& it) const {
    return baseGenericIf()->attributeIterator_nonNull(it);
}
Ptr<GenericIf> GI::attributeIterator_iterDel(AttributeIteratorConst& it) const {
    return baseGenericIf()->attributeIterator_iterDel(it);
}

// The id is ignored because fanConfig is the one keyed attribute here; the address lets the caller
// change the adapter's flag in place.
std::uint8_t* GI::pendingOf(AttributeId) { return &adapter()->fanConfigPending; }
void GI::forwardStoredKey(AttributeId id) {
    forwardKeyed(id, Hardware::FanController::FanId::_fwkType(), adapter()->lastFanConfig, adapter()->fanConfigPending);
}

void GI::GenericIf_Adapter_::onIsNondestructing() {
    if (GI* gi = genericIf()) gi->forward(AttrId::isNondestructing);
}
void GI::GenericIf_Adapter_::onFanConfig(Hardware::FanController::FanId id) {
    // Stored before forwarding, since forwardStoredKey takes the key from the adapter and not as
    // an argument. There is one slot: after ids 1 and 2, only 2 remains.
    lastFanConfig = id;
    if (GI* gi = genericIf()) gi->forwardStoredKey(AttrId::fanConfig);
}
void GI::GenericIf_Adapter_::onFanConfig() {
    // Without an id there is no key to store, so lastFanConfig stays as it was.
    if (GI* gi = genericIf()) gi->onAttribute(AttrId::fanConfig);
}
void GI::GenericIf_Adapter_::onHam() {
    if (GI* gi = genericIf()) gi->forward(AttrId::ham);
}

Ptr<GenericIf> FanController::_Type::genericIf_(Kiv::PtrInterface* object, bool isConst) const {
    return genericIfOf<GI, FanController>(object, isConst);
}
Ptr<GenericIf> FanController::_Type::genericIfFromText(String8 const& text, bool isConst) const {
    return genericIfOfText<FanController>(text, isConst);
}

} // namespace Hardware::Sb820
