// Hardware::Sb820::Sb820GpoImpl::GenericIf_: the generic interface of a Sb820GpoImpl, and
// its adapter.
//
// Requests: ham (386), direction (387) and polarity (388) are read only;
// doSetOutputHigh (389), doSetOutputLow (390), doSet (259), doClear (260)
// and doRead (264) are operations without arguments; the hardware-present
// reactor (391) is a child (read, create from notifier and gpoImpl,
// delete). Every other id goes to baseGenericIf(), the interface of the
// same driver as a Fru::GpoImpl. The adapter forwards isNondestructing,
// activeType, lastReadState and hardwarePresent.
//
// Ownership: the interface holds its entity; see GenericIfSupport.h.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Kiv::KivType::genericIf(entity.ptr(), false);
#pragma once

#include "gpo/Sb820GpoImpl.h"
#include "reflection/internal/GenericIfSupport.h"

namespace Hardware::Sb820 {

class Sb820GpoImpl::GenericIf_ final : public internal::EntityGenericIf<Sb820GpoImpl::GenericIf_, Sb820GpoImpl> {
public:
    class GenericIf_Adapter_;
    using Base = internal::EntityGenericIf<Sb820GpoImpl::GenericIf_, Sb820GpoImpl>;

    static Kiv::Ptr<Kiv::GenericIf> make(Sb820GpoImpl* entity, bool isConst);
    // The same entity seen as its model base type, same constness.
    Kiv::Ptr<Kiv::GenericIf> baseGenericIf() const;

    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;

    static constexpr internal::Forwarded forwarded[] = {
        {AttrId::isNondestructing, false},
        {AttrId::activeType, false},
        {AttrId::lastReadState, false},
        {AttrId::hardwarePresent, false},
    };
    std::uint8_t* pendingOf(Kiv::AttributeId id);
    void forwardStoredKey(Kiv::AttributeId id);

private:
    friend Base;
    using Base::Base;
};

class Sb820GpoImpl::GenericIf_::GenericIf_Adapter_ final
    : public internal::GenericIfAdapter<Sb820GpoImpl::GenericIf_, Sb820GpoImpl::Notifiee> {
public:
    using GenericIfAdapter::GenericIfAdapter;
    void onIsNondestructing() override;
    void onActiveType() override;
    void onLastReadState() override;
    void onHardwarePresent() override;
};

} // namespace Hardware::Sb820
