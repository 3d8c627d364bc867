// The generic interfaces of the library's four enumerations:
// Direction_GenericIf_, Polarity_GenericIf_, OperationalMode_GenericIf_ and
// Sb820TempInput_GenericIf_, one value interface each, written once here.
//
// Guarantees: the interface holds the enumeration's 32-bit value (any word,
// enumerator or not); valuePtr accepts exactly the enumeration's descriptor;
// its only attribute is value (1): any request on it, whatever its code,
// key, value or the interface's constness, answers a new modifiable
// interface with the same value; any other id is refused with the
// enumeration's short name.
//
// Ownership: counted; owns its value.
//
//   Kiv::Ptr<Kiv::GenericIf> p = Polarity_GenericIf_::make(activeLo, true);
//   p->attributeOp({1, Kiv::GenericIf::AttributeOp::read}, nullptr, nullptr)->isConst();   // false
#pragma once

#include "reflection/internal/GenericIfSupport.h"
#include "values/Direction.h"
#include "values/OperationalMode.h"
#include "values/Polarity.h"
#include "values/Sb820TempInput.h"

namespace Hardware::Sb820 {
namespace internal {

template <class Self, class E, KivType* (*typeOf)()>
class EnumGenericIf : public GenericIf {
public:
    static Ptr<GenericIf> make(E value, bool isConst) { return activated(new Self(value, isConst)); }
    // The value at that address; null gives the value 0.
    static Ptr<GenericIf> make(void const* value, bool isConst) {
        return make(value ? *static_cast<E const*>(value) : E{}, isConst);
    }

    E value() const { return value_; }
    void valueIs(E value) { value_ = value; }

    Ptr<KivType const> valueType() const override { return typePtr(typeOf()); }
    void* valuePtr(Ptr<KivType const> const& type) const override {
        if (type.ptr() != typeOf()) Kiv::throwTypeException(typeOf()->name());
        return const_cast<E*>(&value_);
    }
    AttributeId attributeId(String8 const& name) const override {
        if (name == "value") return valueId;
        return GenericIf::attributeId(name);
    }
    Ptr<GenericIf> attributeOp(AttributeOp op, Ptr<GenericIf const> const&, Ptr<GenericIf> const&) override {
        if (op.attrId != valueId) Kiv::throwUnknownAttrException(typeOf()->name());
        return make(value_, false);
    }
    String8 strRep() const override { return valueToStrep(value_); }
    Ptr<GenericIf> genericIfClone() const override { return make(value_, isConst()); }

    static constexpr AttributeId valueId = 1;

protected:
    EnumGenericIf(E value, bool isConst) : GenericIf(isConst), value_(value) {}

private:
    E value_;
};

} // namespace internal

class Direction_GenericIf_ final : public internal::EnumGenericIf<Direction_GenericIf_, Direction, _fwkType_Direction> {
    friend EnumGenericIf;
    using EnumGenericIf::EnumGenericIf;
};
class Polarity_GenericIf_ final : public internal::EnumGenericIf<Polarity_GenericIf_, Polarity, _fwkType_Polarity> {
    friend EnumGenericIf;
    using EnumGenericIf::EnumGenericIf;
};
class OperationalMode_GenericIf_ final
    : public internal::EnumGenericIf<OperationalMode_GenericIf_, OperationalMode, _fwkType_OperationalMode> {
    friend EnumGenericIf;
    using EnumGenericIf::EnumGenericIf;
};
class Sb820TempInput_GenericIf_ final
    : public internal::EnumGenericIf<Sb820TempInput_GenericIf_, Sb820TempInput, _fwkType_Sb820TempInput> {
    friend EnumGenericIf;
    using EnumGenericIf::EnumGenericIf;
};

} // namespace Hardware::Sb820
