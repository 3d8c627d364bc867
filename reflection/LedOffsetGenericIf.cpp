/*
 * Presents a LedOffset, a value without data of its own, through the generic interface. Each
 * interface holds its own value_, so making or cloning one needs only the constness. Attribute id
 * 0 stands for the value itself and carries comparison and the default test, while other ids name
 * attributes.
 */
#include "reflection/internal/LedOffsetGenericIf.h"
#include "reflection/internal/LedOffsetType.h"

#include <Kiv/TextForms.h>

namespace Hardware::Sb820 {

using namespace internal;
using GI = LedOffset::GenericIf_;

Ptr<GenericIf> GI::make(bool isConst) { return activated(new GI(isConst)); }

Ptr<GenericIf> GI::fromArguments(GenericIf const* arguments) {
    // No argument is taken before end(), since the constructor has no parameters.
    Arguments(arguments, "LedOffset").end();
    return make(false);
}

Ptr<KivType const> GI::valueType() const { return typePtr(LedOffset::_fwkType()); }

void* GI::valuePtr(Ptr<KivType const> const& type) const {
    // Only the exact type is accepted, so a null type throws as well.
    if (type.ptr() != LedOffset::_fwkType()) Kiv::throwTypeException("LedOffset");
    return const_cast<LedOffset*>(&value_);
}

AttributeId GI::attributeId(String8 const& name) const {
    if (Kiv::KivAttr* a = LedOffset::_fwkType()->attribute(name)) return a->id();
    return GenericIf::attributeId(name);
}

Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    if (op.attrId == 0 && (op.opId == Op::equal || op.opId == Op::notEqual)) {
        // The right-hand operand arrives in the key slot, not in value, and must be a LedOffset.
        LedOffset const& other = requiredValue<LedOffset>(key.ptr(), "kivOpArg", LedOffset::_fwkType());
        return boolIf(op.opId == Op::equal ? value_ == other : value_ != other, isConst());
    }
    if (op.attrId == 0 && op.opId == Op::isDefault) return boolIf(value_ == LedOffset(), isConst());
    // Reads as the constant 0xFFFFFFFF (4294967295), whatever value_ holds.
    if (op.attrId == LedOffset::AttrId::invalid)
        return readOnly(op, key.ptr(), "invalid", [&] { return u32If(0xFFFFFFFFu, isConst()); });
    return GenericIf::attributeOp(op, key, value);
}

String8 GI::strRep() const { return valueToStrep(value_); }

Ptr<GenericIf> GI::genericIfClone() const { return make(isConst()); }

// The source pointer is ignored, as there is no state to copy from it.
Ptr<GenericIf> LedOffset::_Type::genericIf(void const*, bool isConst) const { return GI::make(isConst); }
Ptr<GenericIf> LedOffset::_Type::genericIf(GenericIf const* arguments, bool) const {
    return GI::fromArguments(arguments);
}
Ptr<GenericIf> LedOffset::_Type::genericIfFromText(String8 const& text, bool isConst) const {
    // The result is dropped because make needs no value; the call still puts the text through the
    // parser, and an exception from it means no interface is made.
    Kiv::strepToValue<LedOffset>(text);
    return GI::make(isConst);
}

} // namespace Hardware::Sb820
