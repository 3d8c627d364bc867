/*
 * Adds a readable tempInput to what the generic interface of a RemoteDiodeConfig offers, for an
 * Sb820TempSensor. Requests for other ids go to that base interface, made anew for the same object
 * with the same constness. Forwarding covers more than tempInput: changes of offset,
 * truThermEnable and alertDisabled are announced here although the base answers the requests for
 * them.
 */
#include "reflection/internal/Sb820TempSensorGenericIf.h"
#include "reflection/internal/Sb820TempSensorType.h"

namespace Hardware::Sb820 {

using namespace internal;
using GI = Sb820TempSensor::GenericIf_;

Ptr<GenericIf> GI::make(Sb820TempSensor* entity, bool isConst) {
    if (!entity) return nullptr;
    return bound(new GI(entity, isConst), entity);
}

Ptr<GenericIf> GI::baseGenericIf() const {
    return Kiv::validPtr(Hardware::TempSensor::RemoteDiodeConfig::_fwkType()->genericIf_(object(), isConst()));
}

AttributeId GI::attributeId(String8 const& name) const {
    if (Kiv::KivAttr* a = Sb820TempSensor::_fwkType()->attrTable()->attr(name)) return a->id();
    return baseGenericIf()->attributeId(name);
}

Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    // With a key, or with any code but read, readOnly raises instead of passing the request on, so
    // the base never sees tempInput.
    if (op.attrId == AttrId::tempInput)
        return readOnly(op, key.ptr(), "tempInput",
                        [&] { return valueIf(_fwkType_Sb820TempInput(), object()->tempInput(), isConst()); });
    return baseGenericIf()->attributeOp(op, key, value);
}

std::uint8_t* GI::pendingOf(AttributeId) { return nullptr; }
void GI::forwardStoredKey(AttributeId) {}

void GI::GenericIf_Adapter_::onIsNondestructing() {
    // forward() makes an exception for Kiv::Entity's isNondestructing id: it calls actsm() but not
    // onAttribute.
    if (GI* gi = genericIf()) gi->forward(AttrId::isNondestructing);
}
void GI::GenericIf_Adapter_::onOffset() {
    if (GI* gi = genericIf()) gi->forward(AttrId::offset);
}
void GI::GenericIf_Adapter_::onTruThermEnable() {
    if (GI* gi = genericIf()) gi->forward(AttrId::truThermEnable);
}
void GI::GenericIf_Adapter_::onAlertDisabled() {
    if (GI* gi = genericIf()) gi->forward(AttrId::alertDisabled);
}

Ptr<GenericIf> Sb820TempSensor::_Type::genericIf_(Kiv::PtrInterface* object, bool isConst) const {
    return genericIfOf<GI, Sb820TempSensor>(object, isConst);
}
Ptr<GenericIf> Sb820TempSensor::_Type::genericIfFromText(String8 const& text, bool isConst) const {
    return genericIfOfText<Sb820TempSensor>(text, isConst);
}

} // namespace Hardware::Sb820
