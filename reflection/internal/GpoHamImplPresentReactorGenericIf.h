// Hardware::Sb820::GpoHamImplPresentReactor::GenericIf_: the generic
// interface of a driver's hardware-present reactor.
//
// Requests: hamImplInput (262) is a constant reference, read only; notifier
// (263) the watched Fru::HamImpl, a constant reference that code 0x80 sets
// through the reactor's notifierIs (null allowed); gpoImpl (264) read only;
// handleHardwarePresent (265) an operation without arguments. Every other id
// goes to Kiv::GenericIfPtrInterface. The two constant references come back
// as constant interfaces. The interface binds no notifier and has no adapter.
//
// Ownership: holds the reactor counted.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Kiv::KivType::genericIf(reactor.ptr(), false);
#pragma once

#include "gpo/GpoHamImplPresentReactor.h"
#include "reflection/internal/GenericIfSupport.h"

namespace Hardware::Sb820 {

class GpoHamImplPresentReactor::GenericIf_ final : public Kiv::GenericIfPtrInterface {
public:
    static Kiv::Ptr<Kiv::GenericIf> make(GpoHamImplPresentReactor* reactor, bool isConst);

    GpoHamImplPresentReactor* object() const { return reactor_.ptr(); }
    Kiv::PtrInterface* ptrInterface() const override { return reactor_.ptr(); }

    Kiv::Ptr<Kiv::KivType const> valueType() const override;
    void* valuePtr(Kiv::Ptr<Kiv::KivType const> const& type) const override;
    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;
    Kiv::Ptr<Kiv::GenericIf> genericIfClone() const override;

private:
    GenericIf_(GpoHamImplPresentReactor* reactor, bool isConst) : Kiv::GenericIfPtrInterface(isConst), reactor_(reactor) {}
    Kiv::Ptr<GpoHamImplPresentReactor> reactor_;
};

} // namespace Hardware::Sb820
