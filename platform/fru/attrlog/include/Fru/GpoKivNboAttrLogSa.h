// Fru::Gpo::KivNboAttrLogSa: the state adapter of a Fru::Gpo on one
// attribute-log stream, and the base of the adapters of GPO types derived
// from Fru::Gpo.
//
// Outgoing: isNondestructing (6, bool record) and activeType (259,
// enumeration record, the number as int), written at once or deferred in
// the flow-out (FlowOut, dirty set 0: bit 0 isNondestructing, bit 1
// activeType) as Kiv::AttrLogFlow describes. handleAttrFlowOut sends the
// framework's attributes (below 6), then 6 and 259. A creation record of an
// orphan Gpo carries the type id "Fru::Gpo" and the name; a derived type
// writes its own.
// Incoming: 6 applies isNondestructingIs, 259 activeTypeIs (a number out of
// range is counted by the demuxer and kept raw); a record asked for through
// another stream answers with the current value instead. Other ids go to the
// framework.
//
// The adapter notifiee (KivNboAttrLogSaAdapter_) is registered with the GPO,
// a weak reference; it calls onIsNondestructing() and onActiveType(). A
// derived adapter that routes the GPO's notifications through its own
// notifiee unregisters this one (kivAdapterNotifiee()->
// isRegisteredNotifieeIs(false)) so that each change is handled once.
//
// The static factory and the lifecycle are Kiv::KivNboAttrLogSaLifecycle's,
// the adapter notifiee is a Kiv::KivNboAttrLogSaAdapter.
//
// Ownership: holds its adapter notifiee counted; the notifiee points back
// uncounted. The GPO is held by neither.
//
//   auto sa = Fru::Gpo::KivNboAttrLogSa::KivNboAttrLogSaIs(bits, gpo, 1, out, nullptr);
//   sa->kivOnInit();                     // takes the GPO's id in the stream
//   gpo->activeTypeIs(Fru::activeInverted);   // header (id, 259, true, 0, 0, false), 1
#pragma once

#include <Fru/Export.h>
#include <Fru/Gpo.h>

#include <Kiv/BitSet.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivNboAttrLogSaAdapter.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/StreamAdapter.h>

#include <cstdint>

namespace Fru {

class FRU_EXPORT Gpo::KivNboAttrLogSa
    : public Kiv::KivNboAttrLogSaLifecycle<Gpo::KivNboAttrLogSa, Gpo, Gpo::Notifiee> {
public:
    class KivNboAttrLogSaAdapter_;
    class FlowOut;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Gpo> const& gpo, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);

    Gpo* gpo() const { return const_cast<Gpo*>(static_cast<Gpo const*>(kivNotifierEntity())); }
    // This class's notifiee; null once the adapter is being destroyed.
    KivNboAttrLogSaAdapter_* kivAdapterNotifiee() const;

    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override;
    void freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) override;
    void doSerializeOrphan() override;
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override;
    // Runs the handler of `id` (6 or 259); other ids do nothing.
    virtual void doNotification(Kiv::AttributeId id, void* key);

    virtual void onIsNondestructing();
    virtual void onActiveType();
protected:
    // For a derived adapter that routes the entity's notifications through
    // its own notifiee: this class's notifiee is made unbound.
    KivNboAttrLogSa(Kiv::attrLogSa::RoutedByDerived, Kiv_BitSet bits, Kiv::Ptr<Gpo> const& gpo, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
};

// Dirty bits of a Gpo's flow-out.
class FRU_EXPORT Gpo::KivNboAttrLogSa::FlowOut : public Kiv::NboAttrLog::FlowOut {
public:
    class KivDirtyBitSet0 : public Kiv::BitSet<32, std::uint32_t> {
    public:
        static constexpr unsigned isNondestructingBit = 0;
        static constexpr unsigned activeTypeBit = 1;
        bool kivIsIsNondestructingDirty() const { return test(isNondestructingBit); }
        void kivIsIsNondestructingDirtyIs(bool dirty) { set(isNondestructingBit, dirty); }
        bool kivIsActiveTypeDirty() const { return test(activeTypeBit); }
        void kivIsActiveTypeDirtyIs(bool dirty) { set(activeTypeBit, dirty); }
    };

    // Every own attribute with an id of at least `start` begins dirty.
    FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter, Kiv::ConnectDesc const& desc,
            bool flag, Kiv::AttributeId start);
    ~FlowOut() override;

    KivDirtyBitSet0& kivDirtyBitSet0() { return dirty0_; }
    KivDirtyBitSet0 const& kivDirtyBitSet0() const { return dirty0_; }
    bool hasDirtyAttributes() const override;

protected:
    bool dirtyFromIs(Kiv::AttributeId start) override;

private:
    KivDirtyBitSet0 dirty0_;
};

// The notifiee that connects a Gpo's notifications to its state adapter.
class FRU_EXPORT Gpo::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public Kiv::KivNboAttrLogSaAdapter<Gpo::KivNboAttrLogSa, Gpo::Notifiee> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Gpo> const& gpo,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<Gpo> const& gpo, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
    void onActiveType() override;
};

inline Gpo::KivNboAttrLogSa::KivNboAttrLogSaAdapter_* Gpo::KivNboAttrLogSa::kivAdapterNotifiee() const {
    return static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee());
}

} // namespace Fru
