/*
 * Gives generic callers access to a GpoHamImplPresentReactor by attribute name and id. A name is
 * turned into an id by attributeId, and attributeOp then switches on that id to read, write or
 * call the reactor; what neither knows goes to the Kiv::GenericIfPtrInterface base. The type's
 * factory functions at the end produce these interfaces.
 */
#include "reflection/internal/GpoHamImplPresentReactorGenericIf.h"
#include "reflection/internal/GpoHamImplPresentReactorType.h"

namespace Hardware::Sb820 {

using namespace internal;
using GI = GpoHamImplPresentReactor::GenericIf_;

namespace {
constexpr AttributeId notifierId = 263;
}

Ptr<GenericIf> GI::make(GpoHamImplPresentReactor* reactor, bool isConst) {
    if (!reactor) return nullptr;
    return activated(new GI(reactor, isConst));
}

Ptr<KivType const> GI::valueType() const { return typePtr(GpoHamImplPresentReactor::_fwkType()); }

// Accepts the reactor's own type, one it is a kind of, or PtrInterface; a null type throws. The
// result is a PtrInterface address turned into void*, so it must be cast back to PtrInterface
// before any downcast.
void* GI::valuePtr(Ptr<KivType const> const& type) const {
    KivType* own = GpoHamImplPresentReactor::_fwkType();
    if (!type || !(own->isA(type.ptr()) || type.ptr() == Kiv::PtrInterface::_fwkType()))
        Kiv::throwTypeException(own->name());
    return static_cast<void*>(ptrInterface());
}

AttributeId GI::attributeId(String8 const& name) const {
    // A table row with id 0 cannot be addressed by id, so it does not end the lookup: "notifier"
    // can still get 263 below, and other names go to the base.
    if (Kiv::KivAttr* a = GpoHamImplPresentReactor::_fwkType()->attrTable()->attr(name))
        if (a->id() != 0) return a->id();
    if (name == "notifier") return notifierId;
    return Kiv::GenericIfPtrInterface::attributeId(name);
}

Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    GpoHamImplPresentReactor* r = object();
    switch (op.attrId) {
    case AttrId::hamImplInput:
        return readOnly(op, key.ptr(), "hamImplInput", [&] { return KivType::genericIf(r->hamImplInput().ptr()); });
    case notifierId:
        if (key) Kiv::throwBadIndexAttrException("notifier");
        if (op.opId == Op::read) return KivType::genericIf(r->notifierRaw());
        // Reads have returned by now, so anything but a write is refused here, before value is
        // looked at. A write returns null.
        if (op.opId != Op::write) Kiv::throwOpNotSupportedException("notifier", op.opId, false);
        r->notifierIs(refOf<Fru::HamImpl const>(value.ptr(), Fru::HamImpl::_fwkType()));
        return nullptr;
    case AttrId::gpoImpl:
        // Passes on this interface's constness, so a const view of the reactor gives a const view
        // of the gpoImpl.
        return readOnly(op, key.ptr(), "gpoImpl", [&] { return KivType::genericIf(r->gpoImpl().ptr(), isConst()); });
    case AttrId::handleHardwarePresent:
        return callOperation(op, key.ptr(), "handleHardwarePresent", [&] { r->handleHardwarePresent(); });
    default: return Kiv::GenericIfPtrInterface::attributeOp(op, key, value);
    }
}

// The clone is a second interface on the same reactor with the same constness; the reactor is not
// copied.
Ptr<GenericIf> GI::genericIfClone() const { return make(object(), isConst()); }

Ptr<GenericIf> GpoHamImplPresentReactor::_Type::genericIf_(Kiv::PtrInterface* object, bool isConst) const {
    return genericIfOf<GI, GpoHamImplPresentReactor>(object, isConst);
}
Ptr<GenericIf> GpoHamImplPresentReactor::_Type::genericIfFromText(String8 const& text, bool isConst) const {
    return genericIfOfText<GpoHamImplPresentReactor>(text, isConst);
}

} // namespace Hardware::Sb820
