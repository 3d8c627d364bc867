// Hardware::Sb820::Sb820TempSensor::GenericIf_: the generic interface of a Sb820TempSensor, and
// its adapter.
//
// Requests: tempInput (386) is read only; every other id goes to
// baseGenericIf(), the interface of the same sensor as a
// Hardware::TempSensor::RemoteDiodeConfig. The adapter forwards
// isNondestructing, offset, truThermEnable and alertDisabled.
//
// Ownership: the interface holds its entity; see GenericIfSupport.h.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Kiv::KivType::genericIf(entity.ptr(), false);
#pragma once

#include "entities/Sb820TempSensor.h"
#include "reflection/internal/GenericIfSupport.h"

namespace Hardware::Sb820 {

class Sb820TempSensor::GenericIf_ final : public internal::EntityGenericIf<Sb820TempSensor::GenericIf_, Sb820TempSensor> {
public:
    class GenericIf_Adapter_;
    using Base = internal::EntityGenericIf<Sb820TempSensor::GenericIf_, Sb820TempSensor>;

    static Kiv::Ptr<Kiv::GenericIf> make(Sb820TempSensor* entity, bool isConst);
    // The same entity seen as its model base type, same constness.
    Kiv::Ptr<Kiv::GenericIf> baseGenericIf() const;

    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;

    static constexpr internal::Forwarded forwarded[] = {
        {AttrId::isNondestructing, false},
        {AttrId::offset, false},
        {AttrId::truThermEnable, false},
        {AttrId::alertDisabled, false},
    };
    std::uint8_t* pendingOf(Kiv::AttributeId id);
    void forwardStoredKey(Kiv::AttributeId id);

private:
    friend Base;
    using Base::Base;
};

class Sb820TempSensor::GenericIf_::GenericIf_Adapter_ final
    : public internal::GenericIfAdapter<Sb820TempSensor::GenericIf_, Sb820TempSensor::Notifiee> {
public:
    using GenericIfAdapter::GenericIfAdapter;
    void onIsNondestructing() override;
    void onOffset() override;
    void onTruThermEnable() override;
    void onAlertDisabled() override;
};

} // namespace Hardware::Sb820
