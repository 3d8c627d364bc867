// The children and collections of Sb820Config::KivNboAttrLogSa and its
// receiving side. Until the child adapters are built, the entity-valued
// attributes send nothing: the element flows write no record, the
// whole-collection flows report the collection sent, and incoming records
// and transactions go to the framework's defaults.
#include "replication/Sb820ConfigKivNboAttrLogSa.h"

namespace Hardware::Sb820 {

using Sa = Sb820Config::KivNboAttrLogSa;

void Sa::onHam() {}

void Sa::onGpo(Kiv::Name const& name) {
    if (Sb820Config* config = kivNotifierEntity()) kivHandleGpoSerializeSing(name, config->gpo(name));
}

void Sa::onLedBlock(Kiv::Name const& name) {
    if (Sb820Config* config = kivNotifierEntity()) kivHandleLedBlockSerializeSing(name, config->ledBlock(name));
}

void Sa::onTempSensor(Sb820TempInput input) {
    if (Sb820Config* config = kivNotifierEntity()) kivHandleTempSensorSerializeSing(input, config->tempSensor(input));
}

void Sa::onFanController() {}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::hamNboAttrLogAdapterIs(Kiv_BitSet, Kiv::Ptr<Fru::PciHam> const&,
                                                                  unsigned int, Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                  Kiv::PtrInterface*) {
    return nullptr;
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::gpoNboAttrLogAdapterIs(Kiv_BitSet, Kiv::Ptr<Sb820Gpo> const&, unsigned int,
                                                                  Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                  Kiv::PtrInterface*) {
    return nullptr;
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::ledBlockNboAttrLogAdapterIs(Kiv_BitSet, Kiv::Ptr<LedBlock> const&,
                                                                       unsigned int,
                                                                       Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                       Kiv::PtrInterface*) {
    return nullptr;
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::tempSensorNboAttrLogAdapterIs(Kiv_BitSet, Kiv::Ptr<Sb820TempSensor> const&,
                                                                         unsigned int,
                                                                         Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                         Kiv::PtrInterface*) {
    return nullptr;
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::fanControllerNboAttrLogAdapterIs(Kiv_BitSet,
                                                                            Kiv::Ptr<FanController> const&,
                                                                            unsigned int,
                                                                            Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                            Kiv::PtrInterface*) {
    return nullptr;
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::hamNboAttrLogAdapterDel(Kiv::Ptr<Fru::PciHam> const&) { return nullptr; }
Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::gpoNboAttrLogAdapterDel(Kiv::Ptr<Sb820Gpo> const&) { return nullptr; }
Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::ledBlockNboAttrLogAdapterDel(Kiv::Ptr<LedBlock> const&) { return nullptr; }
Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::tempSensorNboAttrLogAdapterDel(Kiv::Ptr<Sb820TempSensor> const&) {
    return nullptr;
}
Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::fanControllerNboAttrLogAdapterDel(Kiv::Ptr<FanController> const&) {
    return nullptr;
}

void Sa::kivHandleGpoSerializeSing(Kiv::Name const&, Kiv::Ptr<Sb820Gpo> const&) {}
void Sa::kivHandleLedBlockSerializeSing(Kiv::Name const&, Kiv::Ptr<LedBlock> const&) {}
void Sa::kivHandleTempSensorSerializeSing(Sb820TempInput, Kiv::Ptr<Sb820TempSensor> const&) {}
bool Sa::kivHandleGpoSerializeColl() { return true; }
bool Sa::kivHandleLedBlockSerializeColl() { return true; }
bool Sa::kivHandleTempSensorSerializeColl() { return true; }

void Sa::doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) { Kiv::Entity::KivNboAttrLogSa::doRemountSelf(out); }

void Sa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    Kiv::Entity::KivNboAttrLogSa::handleAttrDeserialization(id, options, length, input);
}

void Sa::handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) {
    Kiv::Entity::KivNboAttrLogSa::handleAttrTransaction(id, type, n);
}

} // namespace Hardware::Sb820
