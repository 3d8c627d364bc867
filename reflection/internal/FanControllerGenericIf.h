// Hardware::Sb820::FanController::GenericIf_: the generic interface of a FanController, and
// its adapter.
//
// Requests: ham (386) is a settable reference to a Fru::PciHam; every other
// id, and iteration, goes to baseGenericIf(), the interface of the same
// controller as a Hardware::FanController::ControllerConfig. The adapter
// forwards isNondestructing, fanConfig (keyed by FanId) and ham.
//
// Ownership: the interface holds its entity; see GenericIfSupport.h.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Kiv::KivType::genericIf(entity.ptr(), false);
#pragma once

#include "entities/FanController.h"
#include "reflection/internal/GenericIfSupport.h"

namespace Hardware::Sb820 {

class FanController::GenericIf_ final : public internal::EntityGenericIf<FanController::GenericIf_, FanController> {
public:
    class GenericIf_Adapter_;
    using Base = internal::EntityGenericIf<FanController::GenericIf_, FanController>;

    static Kiv::Ptr<Kiv::GenericIf> make(FanController* entity, bool isConst);
    // The same entity seen as its model base type, same constness.
    Kiv::Ptr<Kiv::GenericIf> baseGenericIf() const;
    // Iteration is the base type's (its fanConfig collection).
    AttributeIteratorConst attributeIteratorConst(Kiv::AttributeId id) const override;
    AttributeIteratorConst attributeIteratorKeyConst(Kiv::AttributeId id,
                                                     Kiv::Ptr<Kiv::GenericIf const> const& key) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeIterator_iterObj(AttributeIteratorConst& it) override;
    Kiv::Ptr<Kiv::GenericIf const> attributeIterator_iterObj(AttributeIteratorConst const& it) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeIterator_iterInc(AttributeIteratorConst& it) const override;
    Kiv::Ptr<Kiv::GenericIf const> attributeIterator_iterKey(AttributeIteratorConst const& it) const override;
    void* attributeIterator_iterClone(AttributeIteratorConst const& it) const override;
    bool attributeIterator_nonNull(AttributeIteratorConst const& it) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeIterator_iterDel(AttributeIteratorConst& it) const override;

    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;

    static constexpr internal::Forwarded forwarded[] = {
        {AttrId::isNondestructing, false},
        {AttrId::fanConfig, true},
        {AttrId::ham, false},
    };
    std::uint8_t* pendingOf(Kiv::AttributeId id);
    void forwardStoredKey(Kiv::AttributeId id);

private:
    friend Base;
    using Base::Base;
};

class FanController::GenericIf_::GenericIf_Adapter_ final
    : public internal::GenericIfAdapter<FanController::GenericIf_, FanController::Notifiee> {
public:
    using GenericIfAdapter::GenericIfAdapter;
    void onIsNondestructing() override;
    void onFanConfig(Hardware::FanController::FanId id) override;
    void onFanConfig() override;
    void onHam() override;

    Hardware::FanController::FanId lastFanConfig{};
    std::uint8_t fanConfigPending = 0;
};

} // namespace Hardware::Sb820
