/*
 * Puts a PCI register window on a log stream: its constructor values go out in one creation
 * record, and reading the same sequence back builds an equal window. The adapter attaches itself
 * to the window as a stream adapter, not as a registered notifiee, and detaches when it is bound
 * elsewhere or destroyed. Of the incoming attributes only isNondestructing is handled here.
 */
#include <Fru/PciHamKivNboAttrLogSa.h>

#include <Kiv/Exception.h>
#include <Kiv/AttrLogFlow.h>
#include <Models/NboAttrLogValues.h>

namespace Fru {

using Kiv::AttrLogFlow;
using Sa = PciHam::KivNboAttrLogSa;

Kiv::Ptr<Sa> Sa::KivNboAttrLogSaIs(Kiv_BitSet bits, Kiv::Ptr<PciHam> const& ham, unsigned int n,
                                   Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner) {
    // A null window is refused before an adapter is built.
    if (!ham) Kiv::throwRangeException("null ValidPtr");
    Kiv::Ptr<Sa> sa(new Sa(bits, ham, n, out, channelOwner));
    // Done here rather than in the constructor, so the adapter is complete and already held by sa
    // when notification becomes active.
    sa->hasNotificationActiveIs(true);
    return sa;
}

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<PciHam> const& ham, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : Kiv::Entity::KivNboAttrLogSa(bits, n, out, channelOwner) {
    // The reference mode is chosen before notifierIs binds the window, so the binding is made in
    // the mode that bits asks for.
    if (bits.test(weakReferenceBit)) isWeakReferenceIs(true);
    PtrInterface::NotifieeConst::isRegisteredNotifieeIs(false);
    notifierIs(ham);
}

Sa::~KivNboAttrLogSa() {
    // Must come first, while pciHam() still reaches the window; otherwise the window would keep a
    // pointer to a destroyed adapter.
    if (PciHam* ham = pciHam()) ham->streamAdapterDel(this);
    isWeakReferenceIs(false);
}

// The order and widths here are a contract with readPciHam, which reads the values by position;
// change both together.
void Sa::constructorValuesIs(Kiv::NboAttrLog::Out& out, PciHam const& ham) {
    out << Kiv::String8(ham.name()) << static_cast<unsigned int>(ham.offset()) << static_cast<unsigned int>(ham.size())
        << ham.filename() << Kiv::String8(ham.deviceName()) << ham.pciDeviceStatusDirName();
    Inventory::operator<<(out, ham.address());
    Inventory::operator<<(out, ham.pciId());
    out << ham.terminateOnHardwareRemoval();
}

Kiv::Ptr<PciHam> Sa::readPciHam(Kiv::NboAttrLog::In& in) {
    // Each value is read in a statement of its own because C++ leaves the evaluation order of
    // constructor arguments unspecified; reads placed inside the call below could take the fields
    // in the wrong order.
    Kiv::Name name(in.nextString());
    std::uint32_t const offset = in.nextU32();
    std::uint32_t const size = in.nextU32();
    Kiv::String8 filename = in.nextString();
    Kiv::Name deviceName(in.nextString());
    Kiv::String8 statusDir = in.nextString();
    Inventory::PciAddress const address = Inventory::nextPciAddress(in);
    Inventory::PciId const pciId = Inventory::nextPciId(in);
    bool const terminate = in.nextbool();
    return Kiv::Ptr<PciHam>(new PciHam(std::move(name), offset, size, std::move(filename), std::move(deviceName),
                                       std::move(statusDir), address, pciId, terminate));
}

void Sa::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& notifier) {
    // Null, or an object that is not a PciHam, gives null here: the old window is then left and no
    // new one is joined.
    PciHam* const ham = const_cast<PciHam*>(dynamic_cast<PciHam const*>(notifier.ptr()));
    // Has to precede notifierEntityIs, since pciHam() returns the entity which that call replaces.
    if (PciHam* old = pciHam(); old && old != ham) old->streamAdapterDel(this);
    notifierEntityIs(ham);
    // Told when the window goes (it announces nothing else), and then
    // forgotten by it: onZeroReferences leaves the stream.
    if (ham) ham->streamAdapterIs(this);
    PtrInterface::NotifieeConst::isRegisteredNotifieeIs(false);
}

void Sa::syncModeIs(SyncMode mode) { Kiv::Entity::KivNboAttrLogSa::syncModeIs(mode); }

Kiv::AttributeId Sa::handleAttrFlowOut(Kiv::AttributeId from) {
    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = Kiv::StreamAdapter::flowOut();
    AttrLogFlow::FlowOutHandling handling(*this, static_cast<bool>(f));
    AttrLogFlow::flowOutBegin(*this, f.ptr());
    // Nothing of its own to send after the framework's.
    return Kiv::Entity::KivNboAttrLogSa::handleAttrFlowOut(from);
}

void Sa::freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const&) {}

void Sa::kivInstantiateSerialize() { Kiv::Entity::KivNboAttrLogSa::kivInstantiateSerialize(); }

void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> out = nboAttrLogOut();
    PciHam* ham = pciHam();
    if (!out || !ham) return;
    // The type ids run from the concrete type to its base, and the values follow in the order
    // readPciHam expects.
    AttrLogFlow::creationRecordIs(*out, {"Fru::PciHam", "Fru::Ham"}, entityId(), [&](Kiv::NboAttrLog::Out& record) {
        constructorValuesIs(record, *ham);
    });
    doThis();
}

void Sa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    AttrLogFlow::Apply apply(*this, id, input);
    Kiv::NboAttrLog::In* in = apply.in();
    Kiv::Ptr<PciHam> ham(pciHam());
    if (!in || !ham) return;
    if (id == Kiv::Entity::AttrId::isNondestructing) {
        // Taken from the stream even when asked() holds, so the value is consumed although nothing
        // is applied.
        bool const v = in->nextbool();
        // A window announces nothing, so there is no current value to answer with.
        if (!apply.asked()) ham->isNondestructingIs(v);
        return;
    }
    doBaseKivNboAttrLogSaMsg(id, options, length, input);
}

void Sa::handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) {
    Kiv::Entity::KivNboAttrLogSa::handleAttrTransaction(id, type, n);
}

void Sa::doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) { Kiv::Entity::KivNboAttrLogSa::doRemountSelf(out); }

void Sa::doNotification(Kiv::AttributeId, void*) {}

} // namespace Fru
