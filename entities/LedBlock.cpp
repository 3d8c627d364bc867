/*
 * Keeps two fixed register offsets and one replaceable LED configuration, and tells the observers
 * on notifiees_ about changes. A setter compares, stores and only then delivers, so a callback
 * already reads the new value. The observer half hands binding and registration to
 * LedBlockBinding, which both destructors call as well, so neither side stays linked to one that
 * has gone.
 */
#include "entities/LedBlock.h"

#include <Kiv/Notifier.h>

#include <utility>

namespace Hardware::Sb820 {

using LedBlockBinding = Kiv::NotifierBinding<LedBlock, LedBlock::NotifieeConst>;

LedBlock::LedBlock(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                   Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig)
    : Kiv::Entity(std::move(name)), redOffset_(redOffset), greenOffset_(greenOffset), ledConfig_(ledConfig) {}

LedBlock::~LedBlock() { LedBlockBinding::notifierGone(notifiees_); }

void LedBlock::ledConfigIs(Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig) {
    // Identity decides, not content: a different object with equal settings still counts as a
    // change.
    if (ledConfig == ledConfig_) return;
    // Taken before the store, because a callback may drop the last outside reference while
    // notifiees_ is still being walked.
    auto self = Kiv::countedThis(this);
    ledConfig_ = ledConfig;
    Kiv::deliverNotification(notifiees_, AttrId::ledConfig, [](NotifieeConst& n) { n.onLedConfig(); });
}

void LedBlock::isNondestructingIs(bool nondestructing) {
    if (nondestructing == isNondestructing()) return;
    // Made after the change: clearing the flag of an object nobody holds
    // must leave it to its next holder, not delete it here.
    Kiv::PtrInterface::isNondestructingIs(nondestructing);
    Kiv::announce(this, notifiees_, AttrId::isNondestructing, [](NotifieeConst& n) { n.onIsNondestructing(); });
}

void LedBlock::zeroReferencesIs(bool) {
    Kiv::announce(this, notifiees_, AttrId::zeroReferences, [](NotifieeConst& n) { n.onZeroReferences(); });
}

Kiv::String8 LedBlock::attributeString(Kiv::AttributeId id) const {
    // The lambda is only the fallback: 260 yields "ledConfig" from attrTable, while an id not
    // answered there goes to Kiv::Entity.
    return Kiv::ownAttrNameOr(attrTable, Kiv::firstOwnIdOnEntity, id, [&] { return Kiv::Entity::attributeString(id); });
}

Kiv::Ptr<LedBlock> ledBlockFactory(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                   Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig) {
    return Kiv::Ptr<LedBlock>(new LedBlock(std::move(name), redOffset, greenOffset, ledConfig));
}

LedBlock::NotifieeConst::~NotifieeConst() { LedBlockBinding::observerGone(*this); }

void LedBlock::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) {
    LedBlockBinding::notifierIs(*this, notifier);
}

void LedBlock::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    LedBlockBinding::isRegisteredNotifieeIs(*this, registered);
}

Kiv::String8 LedBlock::NotifieeConst::name() const {
    // Null while the observer is unbound, hence the test before name() is called.
    LedBlock const* block = LedBlockBinding::notifierOf(*this);
    return block ? Kiv::String8(block->name()) : Kiv::String8();
}

LedBlock::Notifiee::~Notifiee() = default;

} // namespace Hardware::Sb820
