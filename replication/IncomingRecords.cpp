// The receiving side of the LED block's and the fan controller's state
// adapters. What they inherit (the fan configurations, the base's scalar
// attributes) the base adapters apply; here are the records of this
// library's own attributes and the envelope around a fan configuration.
#include "replication/FanControllerKivNboAttrLogSa.h"
#include "replication/LedBlockKivNboAttrLogSa.h"
#include "replication/internal/IncomingReaders.h"

#include <Fru/PciHam.h>

namespace Hardware::Sb820 {

void LedBlock::KivNboAttrLogSa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options,
                                                          unsigned int length,
                                                          Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    IncomingEntry entry(*this, id, input, "Hardware::Sb820::LedBlock::KivNboAttrLogSa::handleAttrDeserialization");
    LedBlock* block = kivNotifierEntity();
    Kiv::NboAttrLog::In* in = entry.in();
    if (!in || !block) return;
    switch (id) {
    case LedBlock::AttrId::isNondestructing: {
        bool const v = in->nextbool();
        if (entry.asked())
            onIsNondestructing();
        else
            block->isNondestructingIs(v);
        return;
    }
    case LedBlock::AttrId::ledConfig:
        // The LED configuration travels with the block's creation; this
        // record says nothing the replica keeps.
        in->skip(std::min<std::size_t>(length, in->remaining()));
        return;
    default:
        doBaseKivNboAttrLogSaMsg(id, options, length, input);
        return;
    }
}

void FanController::KivNboAttrLogSa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options,
                                                               unsigned int length,
                                                               Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    constexpr std::int32_t envelopeId = 144;
    auto const signedId = static_cast<std::int32_t>(id);
    if (signedId == envelopeId || signedId == -envelopeId) {
        // An envelope around a fan configuration: its inner id and, for a
        // creation, the 32-bit value after the ids; the rest is the base's.
        Kiv::Ptr<Kiv::NboAttrLog::In> in = input ? input : pairedIn();
        if (!in) return;
        std::size_t const start = in->position();
        std::uint16_t const block = in->nextU16();
        in->nextU16();   // payload length: the base reads exactly its fields
        std::int32_t inner = 0;
        while (in->position() - start < block) {
            std::int32_t const a = in->nextint();
            if (a == 258 || a == -258) {
                inner = a;
                in->positionIs(std::min<std::size_t>(start + block, in->length()));
                break;
            }
        }
        if (inner == 0) return;
        if (inner > 0) in->nextU32();
        Base::handleAttrDeserialization(static_cast<Kiv::AttributeId>(inner), options, length, input);
        return;
    }
    if (id != FanController::AttrId::ham) {
        Base::handleAttrDeserialization(id, options, length, input);
        return;
    }
    IncomingEntry entry(*this, id, input, "Hardware::Sb820::FanController::KivNboAttrLogSa::handleAttrDeserialization");
    FanController* fans = kivNotifierEntity();
    Kiv::NboAttrLog::In* in = entry.in();
    if (!in || !fans) return;
    Kiv::Ptr<Fru::PciHam> ham = in->nextEntity<Fru::PciHam>();
    if (Kiv::MsgChannel::Constrainer::KivEntry* e = msgChannelEntry()) e->modeIs(1);
    if (entry.asked())
        onHam();
    else
        fans->hamIs(ham);
}

} // namespace Hardware::Sb820
