/*
 * Answers generic requests, made by attribute id, on an Sb820Gpo and passes on its changes.
 * attributeId turns a name into an id and attributeOp carries out the request; names and ids not
 * handled here go to baseGenericIf(), the same object and constness seen as a Fru::Gpo. In the
 * other direction the adapter hears the entity's typed callbacks and calls forward() on the
 * interface.
 */
#include "reflection/internal/Sb820GpoGenericIf.h"
#include "reflection/internal/Sb820GpoType.h"

namespace Hardware::Sb820 {

using namespace internal;
using GI = Sb820Gpo::GenericIf_;

Ptr<GenericIf> GI::make(Sb820Gpo* gpo, bool isConst) {
    if (!gpo) return nullptr;
    return bound(new GI(gpo, isConst), gpo);
}

// It has to ask Fru::Gpo's descriptor: this type's own would give another GI, and the default
// branch of attributeOp would recurse without end.
Ptr<GenericIf> GI::baseGenericIf() const { return Kiv::validPtr(Fru::Gpo::_fwkType()->genericIf_(object(), isConst())); }

AttributeId GI::attributeId(String8 const& name) const {
    if (Kiv::KivAttr* a = Sb820Gpo::_fwkType()->attrTable()->attr(name)) return a->id();
    return baseGenericIf()->attributeId(name);
}

Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    Sb820Gpo* gpo = object();
    bool const k = isConst();
    switch (op.attrId) {
    case AttrId::direction:
        return readOnly(op, key.ptr(), "direction", [&] { return valueIf(_fwkType_Direction(), gpo->direction(), k); });
    case AttrId::ham: return readOnly(op, key.ptr(), "ham", [&] { return KivType::genericIf(gpo->ham().ptr(), k); });
    case AttrId::offset: return readOnly(op, key.ptr(), "offset", [&] { return recycledU32(gpo->offset()); });
    case AttrId::polarity:
        return readOnly(op, key.ptr(), "polarity", [&] { return valueIf(_fwkType_Polarity(), gpo->polarity(), k); });
    // The call uses the read code with an empty List_ as key and answers null; a missing list or a
    // leftover argument is refused before doMakeImpl runs.
    case AttrId::doMakeImpl: return callOperation(op, key.ptr(), "doMakeImpl", [&] { gpo->doMakeImpl(); });
    default: return baseGenericIf()->attributeOp(op, key, value);
    }
}

void GI::GenericIf_Adapter_::onIsNondestructing() {
    if (GI* gi = genericIf()) gi->forward(AttrId::isNondestructing);
}
void GI::GenericIf_Adapter_::onActiveType() {
    if (GI* gi = genericIf()) gi->forward(AttrId::activeType);
}

Ptr<GenericIf> Sb820Gpo::_Type::genericIf_(Kiv::PtrInterface* object, bool isConst) const {
    return genericIfOf<GI, Sb820Gpo>(object, isConst);
}
Ptr<GenericIf> Sb820Gpo::_Type::genericIfFromText(String8 const& text, bool isConst) const {
    return genericIfOfText<Sb820Gpo>(text, isConst);
}

} // namespace Hardware::Sb820
