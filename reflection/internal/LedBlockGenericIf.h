// Hardware::Sb820::LedBlock::GenericIf_: the generic interface of a LedBlock, and
// its adapter.
//
// Requests: redOffset (258), greenOffset (259) and ledConfig (260) are read
// only; every other id goes to Kiv::GenericIfEntity. The adapter forwards
// isNondestructing and ledConfig.
//
// Ownership: the interface holds its entity; see GenericIfSupport.h.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Kiv::KivType::genericIf(entity.ptr(), false);
#pragma once

#include "entities/LedBlock.h"
#include "reflection/internal/GenericIfSupport.h"

namespace Hardware::Sb820 {

class LedBlock::GenericIf_ final : public internal::EntityGenericIf<LedBlock::GenericIf_, LedBlock> {
public:
    class GenericIf_Adapter_;
    using Base = internal::EntityGenericIf<LedBlock::GenericIf_, LedBlock>;

    static Kiv::Ptr<Kiv::GenericIf> make(LedBlock* entity, bool isConst);
    // A new LED block from the List_ (name, redOffset, greenOffset, ledConfig).
    static Kiv::Ptr<Kiv::GenericIf> fromArguments(Kiv::GenericIf const* arguments);

    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;

    static constexpr internal::Forwarded forwarded[] = {
        {AttrId::isNondestructing, false},
        {AttrId::ledConfig, false},
    };
    std::uint8_t* pendingOf(Kiv::AttributeId id);
    void forwardStoredKey(Kiv::AttributeId id);

private:
    friend Base;
    using Base::Base;
};

class LedBlock::GenericIf_::GenericIf_Adapter_ final
    : public internal::GenericIfAdapter<LedBlock::GenericIf_, LedBlock::Notifiee> {
public:
    using GenericIfAdapter::GenericIfAdapter;
    void onIsNondestructing() override;
    void onLedConfig() override;
};

} // namespace Hardware::Sb820
