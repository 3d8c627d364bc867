/*
 * Turns a logical asserted state into a set or a clear on the attached GpoImpl, swapping the two
 * when the active type is inverted. The active type is kept here and copied to the implementation
 * both when it changes and when one is attached.
 */
#include <Fru/Gpo.h>

#include <Kiv/Notifier.h>

namespace Fru {

using GpoBinding = Kiv::NotifierBinding<Gpo, Gpo::NotifieeConst>;

Gpo::Gpo(Kiv::Name&& name) : Entity(std::move(name)) {}
Gpo::Gpo(Kiv::Name const& name) : Entity(name) {}

Gpo::~Gpo() { GpoBinding::notifierGone(notifiees_); }

void Gpo::activeTypeIs(ActiveType activeType) {
    if (activeType == activeType_) return;
    // A notifiee may drop the last other reference to this object, so it is held until delivery
    // ends.
    auto self = Kiv::countedThis(this);
    activeType_ = activeType;
    if (Kiv::Ptr<GpoImpl> impl = impl_) impl->activeTypeIs(activeType);
    Kiv::deliverNotification(notifiees_, Gpo::AttrId::activeType, [](NotifieeConst& n) { n.onActiveType(); });
}

// An equal value is not skipped: each call drives the implementation again. If doMakeImpl leaves
// none attached, asserted_ keeps its old value.
void Gpo::assertedIs(bool asserted) {
    if (!impl_) doMakeImpl();
    Kiv::Ptr<GpoImpl> impl = impl_;
    if (!impl) return;
    // An active type outside the enumeration (kept from a replica) counts
    // as normal.
    bool const set = asserted != (activeType_ == activeInverted);
    // Asserting with activeInverted gives true != true, which is false, so doClear runs.
    if (set)
        impl->doSet();
    else
        impl->doClear();
    asserted_ = asserted;
}

void Gpo::implIs(Kiv::Ptr<GpoImpl> impl) {
    if (impl == impl_) return;
    // Brought up to date before it is attached; a null pointer just detaches.
    if (impl) impl->activeTypeIs(activeType_);
    impl_ = std::move(impl);
}

void Gpo::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    Entity::isNondestructingIs(nondestructing);
    Kiv::announce(this, notifiees_, Kiv::Entity::AttrId::isNondestructing,
                             [](NotifieeConst& n) { n.onIsNondestructing(); });
}

Kiv::String8 Gpo::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Entity::attributeString(id); });
}

Gpo::NotifieeConst::~NotifieeConst() { GpoBinding::observerGone(*this); }

void Gpo::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& n) { GpoBinding::notifierIs(*this, n); }

void Gpo::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    GpoBinding::isRegisteredNotifieeIs(*this, registered);
}

void Gpo::NotifieeConst::onAttribute(Kiv::AttributeId id) {
    switch (id) {
    case Kiv::Entity::AttrId::isNondestructing: onIsNondestructing(); break;
    case Gpo::AttrId::activeType: onActiveType(); break;
    default: Entity::NotifieeConst::onAttribute(id); break;
    }
}

Gpo::Notifiee::~Notifiee() = default;

} // namespace Fru
