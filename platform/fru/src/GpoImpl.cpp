/*
 * Keeps the attributes of a GpoImpl and tells its notifiees when one changes. The setters share
 * one order: compare, store, then announce, so a notifiee that reads the attribute back sees the
 * new value. On the receiving side, onAttribute turns an attribute id into a call of the matching
 * handler.
 */
#include <Fru/GpoImpl.h>

#include <Kiv/Notifier.h>

namespace Fru {

using GpoImplBinding = Kiv::NotifierBinding<GpoImpl, GpoImpl::NotifieeConst>;

GpoImpl::GpoImpl(Kiv::Name name) : Entity(std::move(name)) {}

GpoImpl::~GpoImpl() { GpoImplBinding::notifierGone(notifiees_); }

// Gpo calls this on attachment and on each change of its own type. The early return keeps an equal
// value from being announced again.
void GpoImpl::activeTypeIs(ActiveType activeType) {
    if (activeType == activeType_) return;
    activeType_ = activeType;
    Kiv::announce(this, notifiees_, GpoImpl::AttrId::activeType, [](NotifieeConst& n) { n.onActiveType(); });
}

// Only records a state the caller has already obtained; no hardware is read here.
void GpoImpl::lastReadStateIs(bool state) {
    if (state == lastReadState_) return;
    lastReadState_ = state;
    Kiv::announce(this, notifiees_, GpoImpl::AttrId::lastReadState,
                             [](NotifieeConst& n) { n.onLastReadState(); });
}

void GpoImpl::hardwarePresentIs(bool present) {
    if (present == hardwarePresent_) return;
    hardwarePresent_ = present;
    Kiv::announce(this, notifiees_, GpoImpl::AttrId::hardwarePresent,
                             [](NotifieeConst& n) { n.onHardwarePresent(); });
}

void GpoImpl::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    // The base stores the value, so it has to run before the announcement.
    Entity::isNondestructingIs(nondestructing);
    Kiv::announce(this, notifiees_, Kiv::Entity::AttrId::isNondestructing,
                             [](NotifieeConst& n) { n.onIsNondestructing(); });
}

Kiv::String8 GpoImpl::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Entity::attributeString(id); });
}

GpoImpl::NotifieeConst::~NotifieeConst() { GpoImplBinding::observerGone(*this); }

void GpoImpl::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) {
    GpoImplBinding::notifierIs(*this, n);
}

void GpoImpl::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    GpoImplBinding::isRegisteredNotifieeIs(*this, registered);
}

// Ids without a case here go up to Entity's notifiee.
void GpoImpl::NotifieeConst::onAttribute(Kiv::AttributeId id) {
    switch (id) {
    case Kiv::Entity::AttrId::isNondestructing: onIsNondestructing(); break;
    case GpoImpl::AttrId::activeType: onActiveType(); break;
    case GpoImpl::AttrId::lastReadState: onLastReadState(); break;
    case GpoImpl::AttrId::hardwarePresent: onHardwarePresent(); break;
    default: Entity::NotifieeConst::onAttribute(id); break;
    }
}

GpoImpl::Notifiee::~Notifiee() = default;

} // namespace Fru
