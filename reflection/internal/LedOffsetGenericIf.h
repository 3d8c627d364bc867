// Hardware::Sb820::LedOffset::GenericIf_: the generic interface of the empty
// LED offset value.
//
// Requests: id 0 is the value itself, compared with codes 0x100 (equal),
// 0x101 (differs; argument: a LedOffset interface in key) and 0x106 (is the
// default); every value equals every other, so they answer true, false and
// true. invalid (2) reads the constant 0xFFFFFFFF. Everything else goes to
// Kiv::GenericIf.
//
// Ownership: counted; holds no value (the type is empty).
//
//   Kiv::Ptr<Kiv::GenericIf> o = LedOffset::GenericIf_::make(false);
//   o->attributeOp({0, Kiv::GenericIf::AttributeOp::isDefault}, nullptr, nullptr)->strRep();   // "true"
#pragma once

#include "reflection/internal/GenericIfSupport.h"
#include "values/LedOffset.h"

namespace Hardware::Sb820 {

class LedOffset::GenericIf_ final : public Kiv::GenericIf {
public:
    static Kiv::Ptr<Kiv::GenericIf> make(bool isConst);
    // A new value from an argument list that must be empty.
    static Kiv::Ptr<Kiv::GenericIf> fromArguments(Kiv::GenericIf const* arguments);

    Kiv::Ptr<Kiv::KivType const> valueType() const override;
    void* valuePtr(Kiv::Ptr<Kiv::KivType const> const& type) const override;
    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;
    Kiv::String8 strRep() const override;
    Kiv::Ptr<Kiv::GenericIf> genericIfClone() const override;
    // Nothing to replace: every LedOffset is the same value.
    void valueIs(LedOffset) {}

private:
    explicit GenericIf_(bool isConst) : Kiv::GenericIf(isConst) {}
    LedOffset value_;
};

} // namespace Hardware::Sb820
