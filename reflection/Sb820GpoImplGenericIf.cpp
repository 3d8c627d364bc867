/*
 * Reads, operates and reconfigures an Sb820GpoImpl through attribute ids. attributeOp answers the
 * ids in its switch and sends the others to a Fru::GpoImpl interface of the same object, which
 * also resolves names missing from this type's own table. Changes travel the opposite way, from
 * the entity to the adapter and on to forward() of the interface that owns the adapter.
 */
#include "reflection/internal/Sb820GpoImplGenericIf.h"
#include "reflection/internal/Sb820GpoImplType.h"

namespace Hardware::Sb820 {

using namespace internal;
using GI = Sb820GpoImpl::GenericIf_;

Ptr<GenericIf> GI::make(Sb820GpoImpl* entity, bool isConst) {
    if (!entity) return nullptr;
    return bound(new GI(entity, isConst), entity);
}

Ptr<GenericIf> GI::baseGenericIf() const {
    return Kiv::validPtr(Fru::GpoImpl::_fwkType()->genericIf_(object(), isConst()));
}

AttributeId GI::attributeId(String8 const& name) const {
    if (Kiv::KivAttr* a = Sb820GpoImpl::_fwkType()->attrTable()->attr(name)) return a->id();
    return baseGenericIf()->attributeId(name);
}

Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    Sb820GpoImpl* d = object();
    bool const k = isConst();
    switch (op.attrId) {
    case AttrId::ham: return readOnly(op, key.ptr(), "ham", [&] { return KivType::genericIf(d->ham().ptr(), k); });
    case AttrId::direction:
        return readOnly(op, key.ptr(), "direction", [&] { return valueIf(_fwkType_Direction(), d->direction(), k); });
    case AttrId::polarity:
        return readOnly(op, key.ptr(), "polarity", [&] { return valueIf(_fwkType_Polarity(), d->polarity(), k); });
    case AttrId::doSetOutputHigh:
        return callOperation(op, key.ptr(), "doSetOutputHigh", [&] { d->doSetOutputHigh(); });
    case AttrId::doSetOutputLow: return callOperation(op, key.ptr(), "doSetOutputLow", [&] { d->doSetOutputLow(); });
    case AttrId::doSet: return callOperation(op, key.ptr(), "doSet", [&] { d->doSet(); });
    case AttrId::doClear: return callOperation(op, key.ptr(), "doClear", [&] { d->doClear(); });
    case AttrId::doRead: return callOperation(op, key.ptr(), "doRead", [&] { d->doRead(); });
    case AttrId::gpoHamImplPresentReactor: {
        char const* name = "gpoHamImplPresentReactor";
        if (key) Kiv::throwBadIndexAttrException(name);
        if (op.opId == Op::read) return KivType::genericIf(d->gpoHamImplPresentReactor().ptr(), k);
        if (op.opId == Op::write) {
            // The list is read by position: notifier, then gpoImpl. A list of one element raises a
            // type error naming gpoImpl; one of three gets as far as end(), which refuses the
            // extra element under the attribute's name. A null element is accepted and becomes a
            // null reference.
            Arguments args(value.ptr(), name);
            Ptr<Fru::HamImpl const> notifier = args.ref<Fru::HamImpl const>("notifier", Fru::HamImpl::_fwkType());
            Ptr<Fru::GpoImpl> gpoImpl = args.ref<Fru::GpoImpl>("gpoImpl", Fru::GpoImpl::_fwkType());
            // Must stay ahead of the setter, or a list with too many elements would be refused
            // only after the reactor had been changed.
            args.end();
            return KivType::genericIf(d->gpoHamImplPresentReactorIs(notifier, gpoImpl).ptr(), k);
        }
        if (op.opId == Op::del) return KivType::genericIf(d->gpoHamImplPresentReactorDel().ptr(), k);
        Kiv::throwOpNotSupportedException(name, op.opId, false);
    }
    default: return baseGenericIf()->attributeOp(op, key, value);
    }
}

// handleOne dereferences this only for entries of forwarded marked keyed, so null holds while
// there are none; a keyed entry needs a real counter here and a handler in forwardStoredKey.
std::uint8_t* GI::pendingOf(AttributeId) { return nullptr; }
void GI::forwardStoredKey(AttributeId) {}

void GI::GenericIf_Adapter_::onIsNondestructing() {
    // genericIf() is null once the interface's destructor has called genericIfGone(); an adapter
    // still held elsewhere then ignores the callback.
    if (GI* gi = genericIf()) gi->forward(AttrId::isNondestructing);
}
void GI::GenericIf_Adapter_::onActiveType() {
    if (GI* gi = genericIf()) gi->forward(AttrId::activeType);
}
void GI::GenericIf_Adapter_::onLastReadState() {
    if (GI* gi = genericIf()) gi->forward(AttrId::lastReadState);
}
void GI::GenericIf_Adapter_::onHardwarePresent() {
    if (GI* gi = genericIf()) gi->forward(AttrId::hardwarePresent);
}

Ptr<GenericIf> Sb820GpoImpl::_Type::genericIf_(Kiv::PtrInterface* object, bool isConst) const {
    return genericIfOf<GI, Sb820GpoImpl>(object, isConst);
}
Ptr<GenericIf> Sb820GpoImpl::_Type::genericIfFromText(String8 const& text, bool isConst) const {
    return genericIfOfText<Sb820GpoImpl>(text, isConst);
}

} // namespace Hardware::Sb820
