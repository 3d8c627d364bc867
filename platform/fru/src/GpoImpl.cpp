#include <Fru/GpoImpl.h>

#include <Kiv/Notifier.h>

namespace Fru {

using GpoImplBinding = Kiv::NotifierBinding<GpoImpl, GpoImpl::NotifieeConst>;

GpoImpl::GpoImpl(Kiv::Name name) : Entity(std::move(name)) {}

GpoImpl::~GpoImpl() { GpoImplBinding::notifierGone(notifiees_); }

void GpoImpl::activeTypeIs(ActiveType activeType) {
    if (activeType == activeType_) return;
    activeType_ = activeType;
    auto self = Kiv::countedThis(this);
    Kiv::deliverNotification(notifiees_, GpoImplAttr::activeType, [](NotifieeConst& n) { n.onActiveType(); });
}

void GpoImpl::lastReadStateIs(bool state) {
    if (state == lastReadState_) return;
    lastReadState_ = state;
    auto self = Kiv::countedThis(this);
    Kiv::deliverNotification(notifiees_, GpoImplAttr::lastReadState,
                             [](NotifieeConst& n) { n.onLastReadState(); });
}

void GpoImpl::hardwarePresentIs(bool present) {
    if (present == hardwarePresent_) return;
    hardwarePresent_ = present;
    auto self = Kiv::countedThis(this);
    Kiv::deliverNotification(notifiees_, GpoImplAttr::hardwarePresent,
                             [](NotifieeConst& n) { n.onHardwarePresent(); });
}

void GpoImpl::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    Entity::isNondestructingIs(nondestructing);
    auto self = Kiv::countedThis(this);
    Kiv::deliverNotification(notifiees_, Kiv::Entity::AttrId::isNondestructing,
                             [](NotifieeConst& n) { n.onIsNondestructing(); });
}

Kiv::String8 GpoImpl::attributeString(Kiv::AttributeId id) const {
    switch (id) {
    case GpoImplAttr::activeType: return "activeType";
    case GpoImplAttr::doSet: return "doSet";
    case GpoImplAttr::doClear: return "doClear";
    case GpoImplAttr::lastReadState: return "lastReadState";
    case GpoImplAttr::doRead: return "doRead";
    case GpoImplAttr::hardwarePresent: return "hardwarePresent";
    default: return Entity::attributeString(id);
    }
}

GpoImpl::NotifieeConst::~NotifieeConst() { GpoImplBinding::observerGone(*this); }

void GpoImpl::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) {
    GpoImplBinding::notifierIs(*this, n);
}

void GpoImpl::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    GpoImplBinding::isRegisteredNotifieeIs(*this, registered);
}

void GpoImpl::NotifieeConst::onAttribute(Kiv::AttributeId id) {
    switch (id) {
    case Kiv::Entity::AttrId::isNondestructing: onIsNondestructing(); break;
    case GpoImplAttr::activeType: onActiveType(); break;
    case GpoImplAttr::lastReadState: onLastReadState(); break;
    case GpoImplAttr::hardwarePresent: onHardwarePresent(); break;
    default: Entity::NotifieeConst::onAttribute(id); break;
    }
}

GpoImpl::Notifiee::~Notifiee() = default;

} // namespace Fru
