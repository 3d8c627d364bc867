// Fru::PciHam::KivNboAttrLogSa: the state adapter of a PCI register window
// on one attribute-log stream.
//
// A PciHam has no settable attribute: everything it is comes with its
// constructor, so the adapter flows nothing after the window's creation
// record. Held by a parent, the window's creation record is the parent's
// (a child record with these values); an orphan window writes its own:
// type ids "Fru::PciHam", "Fru::Ham", then name, offset (u32), size (u32),
// filename, deviceName, pciDeviceStatusDirName (strings), address, pciId
// (Models/NboAttrLogValues.h) and terminateOnHardwareRemoval (bool).
// Incoming: 6 applies isNondestructingIs; readPciHam reads the constructor
// values in that order and makes a window (the orphan factory's half).
//
// Ownership: holds nothing of the window (no adapter notifiee: a window
// announces nothing).
//
//   auto sa = Fru::PciHam::KivNboAttrLogSa::KivNboAttrLogSaIs(bits, ham, 1, out, owner);
//   sa->kivOnInit();                     // the window's id in the stream
#pragma once

#include <Fru/Export.h>
#include <Fru/PciHam.h>

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/StreamAdapter.h>

namespace Fru {

class FRU_EXPORT PciHam::KivNboAttrLogSa : public Kiv::Entity::KivNboAttrLogSa {
public:
    static Kiv::Ptr<KivNboAttrLogSa> KivNboAttrLogSaIs(Kiv_BitSet bits, Kiv::Ptr<PciHam> const& ham, unsigned int n,
                                                       Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                                       Kiv::PtrInterface* channelOwner);
    KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<PciHam> const& ham, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner);
    ~KivNboAttrLogSa() override;

    PciHam* pciHam() const { return const_cast<PciHam*>(static_cast<PciHam const*>(kivNotifierEntity())); }

    // Writes the constructor values, in constructor order, to a record being
    // written (the parent's child record, or the orphan's section 3).
    static void constructorValuesIs(Kiv::NboAttrLog::Out& out, PciHam const& ham);
    // Reads them back and makes the window.
    static Kiv::Ptr<PciHam> readPciHam(Kiv::NboAttrLog::In& in);

    void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) override;
    void syncModeIs(SyncMode mode) override;
    Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId from) override;
    void freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) override;
    void kivInstantiateSerialize() override;
    void doSerializeOrphan() override;
    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override;
    void handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) override;
    void doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) override;
    // A window announces nothing; kept for the dispatch every adapter has.
    virtual void doNotification(Kiv::AttributeId id, void* key);
};

} // namespace Fru
