// Hardware::TempSensor::RemoteDiodeConfig::KivNboAttrLogSa: the state
// adapter of a RemoteDiodeConfig on one attribute-log stream, and the base of
// the adapters of sensor types derived from it.
//
// Outgoing: isNondestructing (6, bool record), offset (262, a double in a
// value record: header flags true, 0, 0, false), truThermEnable (263) and
// alertDisabled (264), bool records; written at once or deferred in the
// flow-out (FlowOut, dirty set 0: bits 0 to 3 in that order) as
// Kiv::AttrLogFlow describes. handleAttrFlowOut sends the framework's
// attributes (below 6), then 6, 262, 263, 264. A creation record of an
// orphan carries "Hardware::TempSensor::RemoteDiodeConfig" and the four
// constructor values (two SensorIds, two entity references).
// Incoming: 6, 262, 263, 264 apply the setters; asked through another
// stream, the adapter answers with the current value. Other ids go to the
// framework.
//
// The adapter notifiee is registered with the sensor (a weak reference) and
// calls the four handlers. A derived adapter with its own notifiee
// unregisters it: kivAdapterNotifiee()->isRegisteredNotifieeIs(false).
//
// The static factory and the lifecycle are Kiv::KivNboAttrLogSaLifecycle's,
// the adapter notifiee is a Kiv::KivNboAttrLogSaAdapter.
//
// Ownership: holds its adapter notifiee counted; the notifiee points back
// uncounted; neither holds the sensor.
//
//   auto sa = RemoteDiodeConfig::KivNboAttrLogSa::KivNboAttrLogSaIs(bits, sensor, 1, out, nullptr);
//   sa->kivOnInit();
//   sensor->offsetIs(Units::Celsius(-1.5));   // header (id, 262, true, 0, 0, false), 1, -1.5, 3
#pragma once

#include <Hardware/TempSensor/RemoteDiodeConfig.h>
#include <Kiv/BitSet.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivNboAttrLogSaAdapter.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/StreamAdapter.h>
#include <Models/Export.h>

#include <cstdint>

namespace Hardware::TempSensor {

class MODELS_EXPORT RemoteDiodeConfig::KivNboAttrLogSa
    : public Kiv::KivNboAttrLogSaLifecycle<RemoteDiodeConfig::KivNboAttrLogSa, RemoteDiodeConfig,
                                           RemoteDiodeConfig::NotifieeConst> {
public:
    class KivNboAttrLogSaAdapter_;
    class FlowOut;

    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<RemoteDiodeConfig> const& sensor, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);

    RemoteDiodeConfig* remoteDiodeConfig() const {
        return const_cast<RemoteDiodeConfig*>(static_cast<RemoteDiodeConfig const*>(kivNotifierEntity()));
    }
    KivNboAttrLogSaAdapter_* kivAdapterNotifiee() const;

    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override;
    void freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) override;
    void doSerializeOrphan() override;
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override;
    // Runs the handler of `id` (6, 262, 263, 264); other ids do nothing.
    virtual void doNotification(Kiv::AttributeId id, void* key);

    virtual void onIsNondestructing();
    virtual void onOffset();
    virtual void onTruThermEnable();
    virtual void onAlertDisabled();
protected:
    // For a derived adapter that routes the entity's notifications through
    // its own notifiee: this class's notifiee is made unbound.
    KivNboAttrLogSa(Kiv::attrLogSa::RoutedByDerived, Kiv_BitSet bits, Kiv::Ptr<RemoteDiodeConfig> const& sensor, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
};

class MODELS_EXPORT RemoteDiodeConfig::KivNboAttrLogSa::FlowOut : public Kiv::NboAttrLog::FlowOut {
public:
    class KivDirtyBitSet0 : public Kiv::BitSet<32, std::uint32_t> {
    public:
        static constexpr unsigned isNondestructingBit = 0;
        static constexpr unsigned offsetBit = 1;
        static constexpr unsigned truThermEnableBit = 2;
        static constexpr unsigned alertDisabledBit = 3;
        void kivIsIsNondestructingDirtyIs(bool dirty) { set(isNondestructingBit, dirty); }
        void kivIsOffsetDirtyIs(bool dirty) { set(offsetBit, dirty); }
        void kivIsTruThermEnableDirtyIs(bool dirty) { set(truThermEnableBit, dirty); }
        void kivIsAlertDisabledDirtyIs(bool dirty) { set(alertDisabledBit, dirty); }
    };

    // Every own attribute with an id of at least `start` begins dirty.
    FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter, Kiv::ConnectDesc const& desc,
            bool flag, Kiv::AttributeId start);
    ~FlowOut() override;

    KivDirtyBitSet0& kivDirtyBitSet0() { return dirty0_; }
    KivDirtyBitSet0 const& kivDirtyBitSet0() const { return dirty0_; }
    bool hasDirtyAttributes() const override;

private:
    KivDirtyBitSet0 dirty0_;
};

class MODELS_EXPORT RemoteDiodeConfig::KivNboAttrLogSa::KivNboAttrLogSaAdapter_
    : public Kiv::KivNboAttrLogSaAdapter<RemoteDiodeConfig::KivNboAttrLogSa, RemoteDiodeConfig::NotifieeConst> {
public:
    static Kiv::Ptr<KivNboAttrLogSaAdapter_> KivNboAttrLogSaAdapter_Is(Kiv::Ptr<RemoteDiodeConfig> const& sensor,
                                                                       Kiv::Ptr<KivNboAttrLogSa> const& sa);
    KivNboAttrLogSaAdapter_(Kiv::Ptr<RemoteDiodeConfig> const& sensor, KivNboAttrLogSa* sa);
    ~KivNboAttrLogSaAdapter_() override;

    void onIsNondestructing() override;
    void onOffset() override;
    void onTruThermEnable() override;
    void onAlertDisabled() override;
};

inline RemoteDiodeConfig::KivNboAttrLogSa::KivNboAttrLogSaAdapter_*
RemoteDiodeConfig::KivNboAttrLogSa::kivAdapterNotifiee() const {
    return static_cast<KivNboAttrLogSaAdapter_*>(kivNotifiee());
}

} // namespace Hardware::TempSensor
