// Observers ("notifiees").
//
// An observer is a counted object bound to one notifier. It holds a counted
// reference to its notifier unless it is a weak reference (option bit 6),
// and it is on the notifier's observer list while it is registered and has
// a notifier. The typed observer classes of each entity (Sb820Config::
// NotifieeConst and so on) add the callbacks and do the list handling with
// Kiv::NotifierBinding (Notifier.h); this base keeps the state:
//   - the notifier (raw, counted unless weak),
//   - the registered flag,
//   - the 29-bit option set: bit 4 the active flag of a state adapter,
//     bit 6 weak reference, bit 19 the registration kept while deactivated,
//   - the attribute id of a notification the framework deferred.
//
// Observers must be held by Kiv::Ptr: the delivery passes over an observer
// whose only reference is the delivery's own.
#pragma once

#include <Kiv/BitSet.h>
#include <Kiv/Entity.h>
#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>

namespace Kiv {

class ActivityConfig;

// The option bits of an observer: 29 bits, the rest always clear.
using NotifieeBitSet = BitSet<29, unsigned int>;

class KIV_EXPORT PtrInterface::NotifieeConst : public PtrInterface {
public:
    using Kiv_BitSet = NotifieeBitSet;
    static constexpr unsigned adapterActiveBit = 4;
    static constexpr unsigned weakReferenceBit = 6;
    static constexpr unsigned keptRegistrationBit = 19;
    // The pending ids that mean "every attribute".
    static constexpr AttributeId allAttributes = 0xFFFFFFFF;
    static constexpr AttributeId allAttributesForced = 0xFFFFFFFE;

    // The attributes every reactor inherits; the two switches have no id of
    // their own. Not named attrTable (nor its ids AttrId): every typed
    // observer is nested in its entity class, and an inherited name would
    // hide the entity's table there.
    static constexpr AttrDef notifieeAttrTable[] = {
        {0, "hasNotificationActiveIs", AttrKind::reactorFunction, "Kiv::Builtin<bool>"},
        {0, "kivDoZombieReactors", AttrKind::reactorFunction, "Kiv::Builtin<void*>"},
        {Entity::AttrId::name, "name", AttrKind::reactorName, "Kiv::Name"},
    };
    // Defined by HwSb820::KivRegistry.
    static KivType* _fwkType();

    NotifieeConst() = default;
    ~NotifieeConst() override;

    PtrInterface const* notifierRaw() const { return notifier_; }
    Ptr<PtrInterface const> notifier() const { return Ptr<PtrInterface const>(notifier_); }
    // Records the notifier, counted unless weak. Typed observers override
    // this to convert the notifier and move the observer between lists.
    virtual void notifierIs(Ptr<PtrInterface const> const& notifier);

    bool isWeakReference() const { return bits_.test(weakReferenceBit); }
    // Rebalances the count so that a weak observer holds none on its notifier.
    void isWeakReferenceIs(bool weak);
    bool isRegisteredNotifiee() const { return registered_; }
    // Base: stores the flag. Typed observers also link or unlink.
    virtual void isRegisteredNotifieeIs(bool registered) const { registered_ = registered; }

    Kiv_BitSet kiv_bitSet() const { return bits_; }
    // Replaces the option bits. A change of bit 6 goes through
    // isWeakReferenceIs, so the count held on the notifier stays right.
    virtual void kiv_bitSetIs(Kiv_BitSet bits);

    // The object that reacts for this observer; itself unless an adapter
    // reacts on behalf of another observer (a state adapter, a generic
    // interface). An observer list asks the raw reactor isStreamAdapter().
    virtual Ptr<PtrInterface> kivReactor() const;
    virtual NotifieeConst* kivRawReactor() const;
    // True for attribute-log state adapters (Entity::KivNboAttrLogSa, in
    // the attribute-log target); their notifiees go to the head of a list.
    virtual bool isStreamAdapter() const { return false; }
    virtual String8 name() const { return String8(); }

    // Activation rule: deactivating keeps the registration in bit 19 and
    // unregisters; activating re-registers only if bit 19 is set.
    void hasNotificationActiveIs(bool active) override;
    // Marks the observer for deletion (zombie), turning notification off
    // while it has a notifier, or back on.
    virtual void kivDoZombieReactors(bool zombie);

    // Deferred notifications: the framework stores the attribute id and
    // later calls handleNotification, whose default hands it to handleDefault.
    AttributeId pendingAttrId() const { return pending_; }
    void pendingAttrIdIs(AttributeId id) { pending_ = id; }
    virtual void handleNotification(ActivityConfig* config);
    // Default dispatch: onNotification() for all attributes, else onAttribute(id).
    virtual void handleDefault(ActivityConfig* config, AttributeId id, bool all);
    virtual void onAttribute(AttributeId id);
    virtual void onNotification();
    virtual void onCollectionNotification(String8 key);
    // A callback failed; id is the attribute being announced.
    virtual void onNotificationException(AttributeId id);
    virtual void onNotificationException();
    virtual void onZeroReferences();
    virtual ActivityConfig* kivFwkActivity() const { return nullptr; }

protected:
    // Used by a dying notifier: forget it without touching its count.
    void notifierGoneIs() { notifier_ = nullptr; }
    template <class, class> friend class NotifierBinding;

private:
    PtrInterface const* notifier_ = nullptr;
    mutable bool registered_ = false;
    Kiv_BitSet bits_;
    AttributeId pending_ = 0;
};

class KIV_EXPORT Entity::NotifieeConst : public PtrInterface::NotifieeConst {
public:
    // Defined by HwSb820::KivRegistry.
    static KivType* _fwkType();

    Entity const* entityNotifier() const { return static_cast<Entity const*>(notifierRaw()); }
    // The notifier's name, or the empty text.
    String8 name() const override;
    virtual void onParent() {}
    virtual void onVersion() {}
};

} // namespace Kiv
