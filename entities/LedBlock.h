// Hardware::Sb820::LedBlock: one LED block of the SB820, the register
// offsets of its red and green LED and the LED configuration it follows.
//
// redOffset and greenOffset are fixed for the block's life; ledConfig may
// change through ledConfigIs, which announces onLedConfig() to the
// registered LedBlock::NotifieeConst observers when the configuration is
// another object. Nothing is checked: any offsets and any configuration,
// null included, are accepted.
//
// Ownership: holds a counted reference to its LED configuration. A block is
// a member of its Sb820Config's ledBlock collection (keyed by name; the
// configuration holds it and is its parent), or parentless when made by
// ledBlockFactory. Its observer list owns nothing; destruction unlinks the
// remaining observers and announces nothing.
//
//   Kiv::Ptr<LedBlock> b = config->ledBlockIs("power", 0x40, 0x41, ledConfig);
//   b->ledConfigIs(otherLedConfig);          // observers get onLedConfig()
#pragma once

#include "values/Export.h"

#include <Hardware/Led/LedConfig.h>
#include <Kiv/AttrTable.h>
#include <Kiv/Entity.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>

namespace Hardware::Sb820 {

class HWSB820_EXPORT LedBlock : public Kiv::Entity {
public:
    class NotifieeConst;
    class Notifiee;
    // The type's descriptor, made on first use (reflection/ defines these).
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const override;
    class KivNboAttrLogSa;   // replication/

    // Attribute ids of the type, shared by reflection and replication.
    struct AttrId : Kiv::Entity::AttrId {
        static constexpr Kiv::AttributeId redOffset = 258;
        static constexpr Kiv::AttributeId greenOffset = 259;
        static constexpr Kiv::AttributeId ledConfig = 260;
        static constexpr Kiv::AttributeId fwkKey = 0;   // the key has no id of its own
    };
    // The type's own rows, in registration order (Kiv::Entity's come first).
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::isNondestructing, "isNondestructing", Kiv::AttrKind::nondestructing, "Kiv::Builtin<bool>"},
        {AttrId::kivHasAttrLogInterface, "kivHasAttrLogInterface", Kiv::AttrKind::boolFunction, "Kiv::Builtin<bool>"},
        {AttrId::redOffset, "redOffset", Kiv::AttrKind::ctorValue, "Kiv::Builtin<unsigned int>"},
        {AttrId::greenOffset, "greenOffset", Kiv::AttrKind::ctorValue, "Kiv::Builtin<unsigned int>"},
        {AttrId::ledConfig, "ledConfig", Kiv::AttrKind::ctorRefSettable, "Hardware::Led::LedConfig"},
        {AttrId::fwkKey, "fwkKey", Kiv::AttrKind::key, "Kiv::Name"},
    };

    LedBlock(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
             Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig);
    ~LedBlock() override;

    unsigned int redOffset() const { return redOffset_; }
    unsigned int greenOffset() const { return greenOffset_; }
    Kiv::Ptr<Hardware::Led::LedConfig> ledConfig() const { return ledConfig_; }

    // Stores the configuration and announces onLedConfig(), unless it is the
    // stored object (two nulls are the same).
    void ledConfigIs(Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig);

    // Announces onIsNondestructing() when the state changes.
    void isNondestructingIs(bool nondestructing) override;
    // Announces onZeroReferences(), whatever the argument.
    void zeroReferencesIs(bool zero) override;
    Kiv::String8 attributeString(Kiv::AttributeId id) const override;
    bool kivHasAttrLogInterface() const override { return true; }
    // The state adapters of the attribute log, defined by replication/:
    // the one for a stream (null when none; found through the observer
    // list), another on the same message channel, get-or-create (never
    // null; a null stream raises Kiv::RangeException "null ValidPtr"), and
    // removal from the stream's demultiplexer (the adapter is returned).
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSa(
        Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const;
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out);
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaForMsgChannel(
        Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const;
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaIs(
        Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
        Kiv::PtrInterface* channelOwner);
    virtual Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> kivNboAttrLogSaDel(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out);

    // The collection key, and the link of the owning collection.
    Kiv::Name const& fwkKey() const { return Kiv::Entity::name(); }
    Kiv::Ptr<LedBlock> fwkHmNext;

    Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }

    // Its generic interface: reflection/, private to the library.
    class GenericIf_;

private:
    unsigned int redOffset_;
    unsigned int greenOffset_;
    Kiv::Ptr<Hardware::Led::LedConfig> ledConfig_;
    mutable Kiv::ListRaw<NotifieeConst> notifiees_;
};

// A new parentless block with these values.
HWSB820_EXPORT Kiv::Ptr<LedBlock> ledBlockFactory(Kiv::Name name, unsigned int redOffset, unsigned int greenOffset,
                                                  Kiv::Ptr<Hardware::Led::LedConfig> const& ledConfig);

// An observer of one LedBlock. Binding it to an object of any other type
// leaves it without a notifier and on no list.
class HWSB820_EXPORT LedBlock::NotifieeConst : public Kiv::Entity::NotifieeConst {
public:
    NotifieeConst() = default;
    // Leaves the notifier's list.
    ~NotifieeConst() override;

    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) override;
    void isRegisteredNotifieeIs(bool registered) const override;
    // The notifier's name, or the empty text.
    Kiv::String8 name() const override;

    virtual void onIsNondestructing() {}
    virtual void onLedConfig() {}

    NotifieeConst* kivListNext_ = nullptr;   // the notifier's list link
};

class HWSB820_EXPORT LedBlock::Notifiee : public LedBlock::NotifieeConst {
public:
    ~Notifiee() override;
};

} // namespace Hardware::Sb820
