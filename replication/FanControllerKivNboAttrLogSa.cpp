/*
 * Sends a fan controller's state and changes out on an attribute log stream. Of its attributes
 * only ham is handled here; the fans and the rest go to Base. A change reaches the adapter
 * notifiee, which calls Sa, and onHam() either writes a record or leaves ham marked dirty in the
 * flow-out. handleAttrFlowOut() later picks up what is marked, after the base's attributes. The
 * entity's own methods find, make and delete the adapter through the shared helpers.
 */
#include "replication/FanControllerKivNboAttrLogSa.h"

#include "replication/internal/KivNboAttrLogSaSupport.h"

namespace Hardware::Sb820 {

namespace rep = replication;
using Sa = FanController::KivNboAttrLogSa;
using Adapter = Sa::KivNboAttrLogSaAdapter_;
// The call site of the flow-out cast a scalar change makes (Kiv::castMemo).
namespace {
struct ScalarFlowOutCast {};
} // namespace
using FanId = ::Hardware::FanController::FanId;

// ---- entity side

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSa(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const {
    // The const form shares the lookup below; the cast only selects the other overload.
    return const_cast<FanController*>(this)->kivNboAttrLogSa(out);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSa(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>(rep::stateAdapterOf(*this, out.ptr()));
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSaForMsgChannel(
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const {
    return rep::stateAdapterForMsgChannel(*this, sa.ptr());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSaIs(
    Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
    Kiv::PtrInterface* channelOwner) {
    return rep::stateAdapterIs<Sa>(*this, bits, n, out, channelOwner);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> FanController::kivNboAttrLogSaDel(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return rep::stateAdapterDel(*this, out);
}

// ---- lifecycle

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<FanController> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : DerivedKivNboAttrLogSa(bits, entity, n, out, channelOwner) {
    // Bound here because the shared base leaves the base type's notifiee unbound: this one is the
    // single route by which changes arrive, so each comes once.
    notifieeBound<Adapter>(entity);
    streamDemuxer();
}

Sa::~KivNboAttrLogSa() {
    // A fan bookmark left in the flow-out is freed with the adapter, before
    // the lifecycle lets go of the notifiee.
    if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = Kiv::StreamAdapter::flowOut()) freeResyncState(f);
}

// ---- outgoing flow

void Sa::doNotification(Kiv::AttributeId id, void* key) {
    // ham is a single value, so its key is ignored.
    if (id == FanController::AttrId::ham)
        onHam();
    else
        Base::doNotification(id, key);   // 6, and the fans (258 or -258 with the FanId)
}

// Reached from a change notification and from handleAttrFlowOut() for a marked ham. It gives
// scalarFlowed two functions, one that sets ham's dirty bit and one that writes the record.
void Sa::onHam() {
    constexpr Kiv::AttributeId id = FanController::AttrId::ham;
    auto dirtyIs = [](Kiv::NboAttrLog::FlowOut& f, bool dirty) {
        // A flow-out of another class has no ham bit, so the cast gives null and nothing is
        // marked.
        if (auto* own = Kiv::castMemo<FlowOut, ScalarFlowOutCast>(&f)) own->kivDirtyBitSet1().kivIsHamDirtyIs(dirty);
    };
    rep::scalarFlowed(*this, id, dirtyIs, [&](Kiv::NboAttrLog::Out& out) {
        try {
            // The id lookup and the whole record sit inside the function, so a repeat starts over
            // from the id and a new header.
            rep::writtenWithRetry(*this, [&] {
                // The id first: a window the peer cannot know yet begins no record.
                Kiv::Ptr<Fru::PciHam> ham = kivNotifierEntity()->ham();
                // An absent ham is sent as id 0.
                unsigned long long const hamId =
                    ham ? static_cast<unsigned long long>(ham->entityId(nboAttrLogOut(), false, true, true)) : 0ull;
                out.nextHeaderIs(rep::valueRecordHeader(entityId(), id));
                out << Kiv::Connection::Out::TransactToken::open << hamId
                    << Kiv::Connection::Out::TransactToken::close;
            });
        } catch (Kiv::EntityIdUnavailableException const&) {
            // Sent once the window has its id: the flow resumes here.
            if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = rep::flowOutMade(*this)) {
                // All three marks are needed: the position makes the next pass start at ham, the
                // dirty bit (cleared before a pass calls onHam) makes it send ham, and the
                // incomplete bit, added to those already set, keeps this pass from reporting that
                // it is done.
                f->attrIdIs(id);
                dirtyIs(*f, true);
                f->kivDataBitsIs(f->kivDataBits() | Kiv::NboAttrLog::FlowOut::dataBitIncomplete);
            }
        }
    });
}

// Returns the attribute to resume at, or 0 when nothing is left. From below ham, the base's
// attributes go first and a nonzero answer of theirs is passed on; from ham itself the base is
// skipped; from above it there is nothing to do. If ham is put off, the pass returns ham, and the
// next call with that value goes straight to it.
Kiv::AttributeId Sa::handleAttrFlowOut(Kiv::AttributeId from) {
    constexpr Kiv::AttributeId own = FanController::AttrId::ham;
    Kiv::Ptr<FlowOut> f(flowOut());   // held for the pass
    rep::FlowOutHandling handling(*this, f != nullptr);
    rep::flowOutPassBegun(*this, f.ptr());
    if (from < own) {
        if (Kiv::AttributeId next = Base::handleAttrFlowOut(from)) return next;
        // The base has finished but the flow must pause, so the next pass begins at ham.
        if (!continueFlowOut()) return own;
    } else if (from != own) {
        return 0;
    }
    if (f) f->attrIdIs(own);
    // Without a flow-out, or with ham unmarked, nothing is written.
    if (f && f->kivDirtyBitSet1().kivIsHamDirty()) {
        f->kivDirtyBitSet1().kivIsHamDirtyIs(false);   // a deferral marks it again
        onHam();
    }
    if (rep::flowOutIncomplete(f.ptr())) return own;
    return 0;
}

void Sa::kivInstantiateSerialize() { Base::kivInstantiateSerialize(); }

// Writes the record from which the receiver makes the controller: type names, constructor
// arguments, then the entity's id, each in its own payload section. Without a stream or an entity
// it returns before writing and doThis() is not run.
void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream = nboAttrLogOut();
    FanController const* controller = kivNotifierEntity();
    if (!stream || !controller) return;
    Kiv::NboAttrLog::Out& out = *stream;
    out.nextHeaderIs(rep::creationRecordHeader());
    out << Kiv::Connection::Out::TransactToken::open;
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
    out << Kiv::TypeId("Hardware::Sb820::FanController") << Kiv::TypeId("Hardware::FanController::ControllerConfig");
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
    // Must match what FanController::_Type::newEntity reads, which is one string, the name. An
    // argument added on one side has to be added on the other, in the same order.
    out << Kiv::String8(controller->name());
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::entityId);
    out << entityId() << Kiv::Connection::Out::TransactToken::close;
    doThis();
}

void Sa::handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) {
    Base::handleAttrTransaction(id, type, n);
}

void Sa::doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) { Base::doRemountSelf(out); }

// ---- adapter notifiee

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<FanController> const& entity, Kiv::Ptr<Sa> const& sa) {
    return rep::newAdapterNotifiee<Adapter>(entity, sa);
}

Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<FanController> const& entity, Sa* sa)
    : KivNboAttrLogSaAdapter<Sa, FanController::Notifiee>(entity, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

void Adapter::onIsNondestructing() {
    // The notifiee holds a raw pointer that can be null; a change is then ignored. The qualified
    // call runs the base's version directly, without virtual dispatch.
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onIsNondestructing();
}
void Adapter::onFanConfig(FanId id) {
    if (Sa* sa = kivRawSa()) sa->Sa::Base::onFanConfig(id);
}
void Adapter::onHam() {
    // Goes to Sa's own onHam, unlike the two above, because ham is handled in this class.
    if (Sa* sa = kivRawSa()) sa->onHam();
}

// ---- flow-out

Sa::FlowOut::FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter,
                     Kiv::ConnectDesc const& desc, bool flag, Kiv::AttributeId start)
    : Base::FlowOut(out, adapter, desc, flag, start) {
    dirty1_.clear();
    // A new flow-out owes ham only if it starts at or before it: a start equal to ham marks it, a
    // start one past ham leaves it clean.
    if (FanController::AttrId::ham >= start) dirty1_.kivIsHamDirtyIs(true);
}

Sa::FlowOut::~FlowOut() = default;

// Both sets of bits count; with the base's alone, a flow-out that still owes only ham would look
// finished.
bool Sa::FlowOut::hasDirtyAttributes() const { return Base::FlowOut::hasDirtyAttributes() || dirty1_.value() != 0; }

} // namespace Hardware::Sb820
