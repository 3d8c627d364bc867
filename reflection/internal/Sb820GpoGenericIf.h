// Hardware::Sb820::Sb820Gpo::GenericIf_: the generic interface of a GPO, and
// its adapter.
//
// Requests: direction (386), ham (387), offset (388) and polarity (389) are
// read only; doMakeImpl (261) is an operation without arguments. Every other
// id goes to baseGenericIf(), the interface of the same GPO as a Fru::Gpo.
// The adapter forwards isNondestructing and activeType.
//
// Ownership: the interface holds the GPO; see GenericIfSupport.h.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Sb820Gpo::GenericIf_::make(gpo.ptr(), false);
//   gi->attributeOp({Sb820Gpo::AttrId::offset, Kiv::GenericIf::AttributeOp::read}, nullptr, nullptr)->strRep();
#pragma once

#include "gpo/Sb820Gpo.h"
#include "reflection/internal/GenericIfSupport.h"

namespace Hardware::Sb820 {

class Sb820Gpo::GenericIf_ final : public internal::EntityGenericIf<Sb820Gpo::GenericIf_, Sb820Gpo> {
public:
    class GenericIf_Adapter_;
    using Base = internal::EntityGenericIf<Sb820Gpo::GenericIf_, Sb820Gpo>;

    static Kiv::Ptr<Kiv::GenericIf> make(Sb820Gpo* gpo, bool isConst);
    // The same GPO seen as a Fru::Gpo, same constness.
    Kiv::Ptr<Kiv::GenericIf> baseGenericIf() const;

    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;

    static constexpr internal::Forwarded forwarded[] = {
        {AttrId::isNondestructing, false},
        {AttrId::activeType, false},
    };
    std::uint8_t* pendingOf(Kiv::AttributeId) { return nullptr; }
    void forwardStoredKey(Kiv::AttributeId) {}

private:
    friend Base;
    using Base::Base;
};

class Sb820Gpo::GenericIf_::GenericIf_Adapter_ final
    : public internal::GenericIfAdapter<Sb820Gpo::GenericIf_, Sb820Gpo::Notifiee> {
public:
    using GenericIfAdapter::GenericIfAdapter;
    void onIsNondestructing() override;
    void onActiveType() override;
};

} // namespace Hardware::Sb820
