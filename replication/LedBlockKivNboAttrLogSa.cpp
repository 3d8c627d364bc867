/*
 * Puts an LED block's isNondestructing changes and its creation record on an attribute-log stream.
 * A change reaches the adapter notifiee, which calls onIsNondestructing; that handler gives
 * rep::scalarFlowed one lambda to set the dirty bit and another to write the record.
 * handleAttrFlowOut later clears a set bit and runs the same handler again, so deferred and direct
 * changes share one writing path. The entity-side functions only forward to the helpers in rep.
 */
#include "replication/LedBlockKivNboAttrLogSa.h"

#include "replication/internal/KivNboAttrLogSaSupport.h"

namespace Hardware::Sb820 {

namespace rep = replication;
using Sa = LedBlock::KivNboAttrLogSa;
using Adapter = Sa::KivNboAttrLogSaAdapter_;
// The call site of the flow-out cast a scalar change makes (Kiv::castMemo).
namespace {
struct ScalarFlowOutCast {};
} // namespace

// ---- entity side

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> LedBlock::kivNboAttrLogSa(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const {
    return const_cast<LedBlock*>(this)->kivNboAttrLogSa(out);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> LedBlock::kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>(rep::stateAdapterOf(*this, out.ptr()));
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> LedBlock::kivNboAttrLogSaForMsgChannel(
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const {
    return rep::stateAdapterForMsgChannel(*this, sa.ptr());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> LedBlock::kivNboAttrLogSaIs(Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits,
                                                                   unsigned int n,
                                                                   Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                                                   Kiv::PtrInterface* channelOwner) {
    return rep::stateAdapterIs<Sa>(*this, bits, n, out, channelOwner);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> LedBlock::kivNboAttrLogSaDel(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return rep::stateAdapterDel(*this, out);
}

// ---- lifecycle

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<LedBlock> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : KivNboAttrLogSaLifecycle(bits, n, out, channelOwner) {
    notifieeBound<Adapter>(entity);
    streamDemuxer();
}

// The base takes the new mode first, so streamDemuxer() runs with that mode already in effect; the
// constructor makes the same call once the notifiee is bound.
void Sa::syncModeIs(SyncMode mode) {
    Kiv::Entity::KivNboAttrLogSa::syncModeIs(mode);
    streamDemuxer();
}

// ---- outgoing flow

void Sa::doNotification(Kiv::AttributeId id, void*) {
    // The key is ignored because the one attribute handled here is a scalar. Other ids fall
    // through without effect, so a new own attribute needs a branch here.
    if (id == LedBlock::AttrId::isNondestructing) onIsNondestructing();
}

void Sa::onIsNondestructing() {
    constexpr Kiv::AttributeId id = LedBlock::AttrId::isNondestructing;
    rep::scalarFlowed(
        *this, id,
        [](Kiv::NboAttrLog::FlowOut& f, bool dirty) {
            // A flow-out that does not cast to this type's FlowOut is left unmarked.
            if (auto* own = Kiv::castMemo<FlowOut, ScalarFlowOutCast>(&f)) own->kivDirtyBitSet0().kivIsIsNondestructingDirtyIs(dirty);
        },
        [this](Kiv::NboAttrLog::Out& out) {
            // The value is read when the record is written, not when the change was notified.
            // Several changes made while the bit is dirty therefore go out as one record with the
            // latest value.
            out.nextHeaderIs(rep::boolRecordHeader(entityId(), id));
            out << Kiv::Connection::Out::TransactToken::open << kivNotifierEntity()->isNondestructing()
                << Kiv::Connection::Out::TransactToken::close;
        });
}

// Returns the id to resume from, or 0 when the pass is complete. With own = 6, a pass from 0 runs
// the base's attributes first and returns at once if the base stops at, say, 3; a pass from 6
// skips the base, and one from 7 returns 0.
Kiv::AttributeId Sa::handleAttrFlowOut(Kiv::AttributeId from) {
    constexpr Kiv::AttributeId own = LedBlock::AttrId::isNondestructing;
    Kiv::Ptr<FlowOut> f(flowOut());   // held for the pass
    rep::FlowOutHandling handling(*this, f != nullptr);
    rep::flowOutPassBegun(*this, f.ptr());
    if (from < own) {
        if (Kiv::AttributeId next = Kiv::Entity::KivNboAttrLogSa::handleAttrFlowOut(from)) return next;
        // The base is done but the flow may not go on: returning own makes the next pass start
        // here without running the base again.
        if (!continueFlowOut()) return own;
    } else if (from != own) {
        return 0;
    }
    if (f) f->attrIdIs(own);
    if (f && f->kivDirtyBitSet0().kivIsIsNondestructingDirty()) {
        f->kivDirtyBitSet0().kivIsIsNondestructingDirtyIs(false);   // a handler that defers marks it again
        onIsNondestructing();
    }
    // If the handler deferred again, own is returned so that the pending change gets another pass.
    if (rep::flowOutIncomplete(f.ptr())) return own;
    return 0;
}

// Nothing to release: the deferred state is a plain word inside the FlowOut and goes with it.
void Sa::freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const&) {}

void Sa::kivInstantiateSerialize() { Kiv::StreamAdapter::kivInstantiateSerialize(); }

void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream = nboAttrLogOut();
    LedBlock const* block = kivNotifierEntity();
    if (!stream || !block) return;
    rep::writtenWithRetry(*this, [&] {
        Kiv::NboAttrLog::Out& out = *stream;
        // The reference first: a failure leaves no record begun.
        unsigned long long const ledConfig = rep::referenceId(block->ledConfig(), stream, true);
        // The receiver tells the constructor arguments apart by position, so the order name,
        // redOffset, greenOffset, ledConfig must stay as it is.
        out.nextHeaderIs(rep::creationRecordHeader());
        out << Kiv::Connection::Out::TransactToken::open;
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
        out << Kiv::TypeId("Hardware::Sb820::LedBlock");
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
        out << Kiv::String8(block->name()) << block->redOffset() << block->greenOffset() << ledConfig;
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::entityId);
        out << entityId() << Kiv::Connection::Out::TransactToken::close;
    });
    // Outside the retried lambda, so repeated attempts at the record do not repeat this call.
    doThis();
}

void Sa::handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) {
    Kiv::Entity::KivNboAttrLogSa::handleAttrTransaction(id, type, n);
}

void Sa::doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) {
    Kiv::Entity::KivNboAttrLogSa::doRemountSelf(out);
}

// ---- adapter notifiee

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<LedBlock> const& entity, Kiv::Ptr<Sa> const& sa) {
    return rep::newAdapterNotifiee<Adapter>(entity, sa);
}

Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<LedBlock> const& entity, Sa* sa)
    : KivNboAttrLogSaAdapter<Sa, LedBlock::Notifiee>(entity, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

void Adapter::onIsNondestructing() {
    // The notifiee's pointer back is uncounted; when it is null the notification is dropped.
    if (Sa* sa = kivRawSa()) sa->onIsNondestructing();
}

// ---- flow-out

Sa::FlowOut::FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter,
                     Kiv::ConnectDesc const& desc, bool flag, Kiv::AttributeId start)
    : Kiv::NboAttrLog::FlowOut(out, adapter, desc, flag, start) {
    dirty0_.clear();
    // A start of 0 or 6 marks isNondestructing (6) for sending; a start of 7 leaves it clean.
    if (LedBlock::AttrId::isNondestructing >= start) dirty0_.kivIsIsNondestructingDirtyIs(true);
}

Sa::FlowOut::~FlowOut() = default;

bool Sa::FlowOut::hasDirtyAttributes() const {
    // The base knows nothing of dirty0_; without this test a flow with only the own bit pending
    // would look finished.
    return Kiv::NboAttrLog::FlowOut::hasDirtyAttributes() || dirty0_.value() != 0;
}

} // namespace Hardware::Sb820
