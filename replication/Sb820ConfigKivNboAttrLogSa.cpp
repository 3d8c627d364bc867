/*
 * Sends a configuration's changes as attribute-log records and resumes them when the stream could
 * not take them at once. A change reaches the adapter notifiee, which forwards it to the state
 * adapter's handler for that attribute; a scalar handler writes a record or leaves a dirty bit in
 * the flow-out. handleAttrFlowOut later walks the attributes in id order and calls the same
 * handlers for the bits still set. No values are queued, so a resumed record carries the value
 * current at that time. Collections also keep a bookmark, whose type depends on the flow-out's
 * current attribute id.
 */
#include "replication/Sb820ConfigKivNboAttrLogSa.h"

#include "replication/internal/KivNboAttrLogSaSupport.h"

#include <algorithm>
#include <iterator>

namespace Hardware::Sb820 {

namespace rep = replication;
using Sa = Sb820Config::KivNboAttrLogSa;
using Adapter = Sa::KivNboAttrLogSaAdapter_;
// The call site of the flow-out cast a scalar change makes (Kiv::castMemo).
namespace {
struct ScalarFlowOutCast {};
} // namespace
using Dirty = Sa::FlowOut::KivDirtyBitSet0;
using Id = Sb820Config::AttrId;

namespace {

// The own attributes in flow order; the lower ids are the framework's.
constexpr Kiv::AttributeId ownAttributes[] = {Id::isNondestructing, Id::ham,           Id::gpo,    Id::ledBlock,
                                              Id::tempSensor,       Id::fanController, Id::opMode, Id::configReady};

// The ham and the fan controller are entities too, but single ones: they have no bookmark and go
// through the flow like scalars.
bool isCollection(Kiv::AttributeId id) { return id == Id::gpo || id == Id::ledBlock || id == Id::tempSensor; }

} // namespace

// ---- entity side

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Config::kivNboAttrLogSa(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) const {
    // The cast selects the non-const overload; without it this function would call itself without
    // end.
    return const_cast<Sb820Config*>(this)->kivNboAttrLogSa(out);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Config::kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>(rep::stateAdapterOf(*this, out.ptr()));
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Config::kivNboAttrLogSaForMsgChannel(
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> const& sa) const {
    return rep::stateAdapterForMsgChannel(*this, sa.ptr());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Config::kivNboAttrLogSaIs(
    Kiv::PtrInterface::NotifieeConst::Kiv_BitSet bits, unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
    Kiv::PtrInterface* channelOwner) {
    return rep::stateAdapterIs<Sa>(*this, bits, n, out, channelOwner);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sb820Config::kivNboAttrLogSaDel(
    Kiv::Ptr<Kiv::NboAttrLog::Out const> const& out) {
    return rep::stateAdapterDel(*this, out);
}

// ---- lifecycle

Sa::KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<Sb820Config> const& entity, unsigned int n,
                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* channelOwner)
    : KivNboAttrLogSaLifecycle(bits, n, out, channelOwner) {
    notifieeBound<Adapter>(entity);
    // Without this reference, releasing a temporary Ptr made during the transactions would bring
    // the count back to zero and destroy the object inside its own constructor.
    auto self = Kiv::countedThis(this);   // the transactions may hand out Ptr(this)
    syncTransactionsRun();
}

Sa::~KivNboAttrLogSa() {
    // A bookmark left in the flow-out is this adapter's to free, before the
    // lifecycle lets go of the notifiee.
    if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = Kiv::StreamAdapter::flowOut()) freeResyncState(f);
}

void Sa::syncModeIs(SyncMode mode) {
    // The base stores the mode first, because syncTransactionsRun reads it back through syncMode()
    // to choose the transaction type.
    Kiv::Entity::KivNboAttrLogSa::syncModeIs(mode);
    syncTransactionsRun();
}

void Sa::syncTransactionsRun() {
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux = streamDemuxer();
    // Does nothing without a demultiplexer, in a demultiplexer mode above 1, or while the active
    // option is off. This matters because the constructor and each syncModeIs call come here
    // unconditionally.
    if (!demux || demux->mode() > 1 || !rep::optionBitOf(*this, rep::optionBit::active)) return;
    // Resync mode gives transaction type 0 and every other mode type 2. It goes to the
    // entity-valued attributes only, 258 to 262; the scalars 6, 263 and 264 have no members to
    // reconcile.
    unsigned const type = syncMode() == SyncMode::resync ? 0u : 2u;
    for (Kiv::AttributeId id : {Id::ham, Id::gpo, Id::ledBlock, Id::tempSensor, Id::fanController})
        handleAttrTransaction(id, static_cast<AttrTransactionType>(type), 0);
}

void Sa::freeResyncState(Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const& flowOut) {
    if (!flowOut) return;
    // The bookmark is an untyped pointer, so the attribute id alone tells which type to delete.
    // The id must therefore still be that of the attribute the bookmark was made for.
    switch (flowOut->attrId()) {
    case Id::gpo:
    case Id::ledBlock:
        rep::kivFlowOutBookmarkDeq<Kiv::Name>(*flowOut);
        break;
    case Id::tempSensor:
        // The pointer is cleared after the delete so that a second call, such as the one from the
        // destructor, finds nothing to free.
        delete static_cast<Sb820TempInput*>(flowOut->bookmark());
        flowOut->bookmarkIs(nullptr);
        break;
    default:
        break;
    }
}

// ---- outgoing flow

void Sa::doNotification(Kiv::AttributeId id, void* key) {
    // Keyed changes come with the key; a deletion's id is negated.
    // The magnitude in unsigned arithmetic, defined for every id (INT_MIN
    // becomes 2^31, which names nothing).
    auto const signedId = static_cast<std::int32_t>(id);
    // A removed gpo arrives as -259, which is 4294967037 unsigned; 0u minus that gives 259 again.
    // Additions and removals thus reach the same handler, which is given only the key.
    Kiv::AttributeId const abs = signedId < 0 ? 0u - id : id;
    bool const keyed = abs == Id::gpo || abs == Id::ledBlock || abs == Id::tempSensor;
    // A negated id has a meaning only for keyed attributes, so -258 (ham) is dropped here.
    if (signedId < 0 && !keyed) return;
    switch (abs) {
    case Id::isNondestructing: onIsNondestructing(); break;
    case Id::ham: onHam(); break;
    case Id::gpo: if (key) onGpo(*static_cast<Kiv::Name const*>(key)); break;
    case Id::ledBlock: if (key) onLedBlock(*static_cast<Kiv::Name const*>(key)); break;
    case Id::tempSensor: if (key) onTempSensor(*static_cast<Sb820TempInput const*>(key)); break;
    case Id::fanController: onFanController(); break;
    case Id::opMode: onOpMode(); break;
    case Id::configReady: onConfigReady(); break;
    default: break;
    }
}

namespace {

// Runs a scalar attribute's flow with its dirty bit in the configuration's flow-out.
template <class Write>
void configScalarFlowed(Sa& sa, Kiv::AttributeId id, Write&& write) {
    // The flow helper gets two callbacks, one to set or clear the dirty bit and one to write the
    // record. The first does nothing when the flow-out is not of this adapter's own type, as the
    // bit exists only there.
    Dirty::Bit const bit = Sa::FlowOut::dirtyBitOf(id);
    rep::scalarFlowed(
        sa, id,
        [bit](Kiv::NboAttrLog::FlowOut& f, bool dirty) {
            if (auto* own = Kiv::castMemo<Sa::FlowOut, ScalarFlowOutCast>(&f)) own->kivDirtyBitSet0().dirtyIs(bit, dirty);
        },
        std::forward<Write>(write));
}

} // namespace

void Sa::onIsNondestructing() {
    // The value is read inside the write callback and not captured beforehand, so the record holds
    // what the entity has when it is written.
    configScalarFlowed(*this, Id::isNondestructing, [this](Kiv::NboAttrLog::Out& out) {
        out.nextHeaderIs(rep::boolRecordHeader(entityId(), Id::isNondestructing));
        out << Kiv::Connection::Out::TransactToken::open << kivNotifierEntity()->isNondestructing()
            << Kiv::Connection::Out::TransactToken::close;
    });
}

void Sa::onOpMode() {
    configScalarFlowed(*this, Id::opMode, [this](Kiv::NboAttrLog::Out& out) {
        out.nextHeaderIs(rep::valueRecordHeader(entityId(), Id::opMode));
        // The enumerator goes out as an int under a value header, unlike the two bool attributes;
        // header and payload type must be changed together.
        out << Kiv::Connection::Out::TransactToken::open << static_cast<int>(kivNotifierEntity()->opMode())
            << Kiv::Connection::Out::TransactToken::close;
    });
}

void Sa::onConfigReady() {
    configScalarFlowed(*this, Id::configReady, [this](Kiv::NboAttrLog::Out& out) {
        out.nextHeaderIs(rep::boolRecordHeader(entityId(), Id::configReady));
        out << Kiv::Connection::Out::TransactToken::open << kivNotifierEntity()->configReady()
            << Kiv::Connection::Out::TransactToken::close;
    });
}

// Returns the attribute id to resume from, or 0 when the pass is finished. An id that is neither
// below 6 nor one of the own attributes, such as 100, also gives 0.
Kiv::AttributeId Sa::handleAttrFlowOut(Kiv::AttributeId from) {
    Kiv::Ptr<FlowOut> f(flowOut());   // held for the pass
    rep::FlowOutHandling handling(*this, f != nullptr);
    rep::flowOutPassBegun(*this, f.ptr());
    auto const* begin = std::begin(ownAttributes);
    auto const* end = std::end(ownAttributes);
    // Ids below 6 belong to the base class, which goes first. If it stops early its own resume id
    // is passed on; if it finishes but the stream is full, the next pass starts at 6.
    if (from < *begin) {
        if (Kiv::AttributeId next = Kiv::Entity::KivNboAttrLogSa::handleAttrFlowOut(from)) return next;
        if (!continueFlowOut()) return *begin;
        from = *begin;
    }
    auto const* at = std::find(begin, end, from);
    if (at == end) return 0;
    for (; at != end; ++at) {
        Kiv::AttributeId const a = *at;
        Kiv::AttributeId const next = at + 1 == end ? 0 : at[1];
        Dirty::Bit const bit = FlowOut::dirtyBitOf(a);
        // Set before the attribute is sent, since freeResyncState relies on it to know the type of
        // a bookmark left behind.
        if (f) f->attrIdIs(a);
        bool const dirty = f && f->kivDirtyBitSet0().dirty(bit);
        if (isCollection(a)) {
            bool sent = true;
            if (dirty) {
                sent = a == Id::gpo ? kivHandleGpoSerializeColl()
                     : a == Id::ledBlock ? kivHandleLedBlockSerializeColl()
                                         : kivHandleTempSensorSerializeColl();
                // The bit stays set while part of the collection is unsent, so the next pass
                // enters it again and continues from the bookmark.
                if (f) f->kivDirtyBitSet0().dirtyIs(bit, !sent);
            }
            // Suppose the stream fills during gpo (259). If gpo is unfinished the pass resumes at
            // 259; if it was sent and opMode is still dirty, at 260; if nothing is dirty, 0 ends
            // the flow.
            if (!continueFlowOut()) {
                if (!sent) return a;
                return f && f->hasDirtyAttributes() ? next : 0;
            }
        } else if (dirty) {
            // Cleared first: a handler that defers again marks it again.
            f->kivDirtyBitSet0().dirtyIs(bit, false);
            switch (a) {
            case Id::isNondestructing: onIsNondestructing(); break;
            case Id::ham: onHam(); break;
            case Id::fanController: onFanController(); break;
            case Id::opMode: onOpMode(); break;
            case Id::configReady: onConfigReady(); break;
            default: break;
            }
        }
        // A handler may have had to defer again, so the same attribute is returned and not the
        // next one.
        if (rep::flowOutIncomplete(f.ptr())) return a;
        if (next == 0) return 0;
        if (!continueFlowOut()) return next;
    }
    return 0;
}

void Sa::kivInstantiateSerialize() {
    treeFlowed_ = false;
    Kiv::StreamAdapter::kivInstantiateSerialize();
    // When the framework wrote the creation record, the flow after it
    // (doThis) already sent ham, every member between its collection's
    // markers, with each child's own attributes, and the fan controller:
    // the calls below then return at once (bit 13), so each goes once.
    // Otherwise (an entity with an id already, or one with a parent) they
    // are what sends the children.
    bool const halted = rep::optionBitOf(*this, rep::optionBit::halted);
    if (treeFlowed_) rep::optionBitIs(*this, rep::optionBit::halted, true);
    onHam();
    kivHandleGpoSerializeColl();
    kivHandleLedBlockSerializeColl();
    kivHandleTempSensorSerializeColl();
    onFanController();
    // Puts back the value read before the calls instead of clearing it, so an adapter that was
    // already halted stays halted.
    rep::optionBitIs(*this, rep::optionBit::halted, halted);
    treeFlowed_ = false;
}

void Sa::doSerializeOrphan() {
    Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream = nboAttrLogOut();
    Sb820Config const* config = kivNotifierEntity();
    if (!stream || !config) return;
    Kiv::NboAttrLog::Out& out = *stream;
    // Each part of the record goes into its own payload section, which must be selected before the
    // part is written. The receiving side finds its factory by the type name, and ReplicaLink
    // compares the configuration's name with that of the kept one.
    out.nextHeaderIs(rep::creationRecordHeader());
    out << Kiv::Connection::Out::TransactToken::open;
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
    out << Kiv::TypeId("Hardware::Sb820::Sb820Config");
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
    out << Kiv::String8(config->name());
    out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::entityId);
    out << entityId() << Kiv::Connection::Out::TransactToken::close;
    doThis();
    // Set only after the whole flow has run. An early return above leaves it false, and
    // kivInstantiateSerialize then sends the children itself.
    treeFlowed_ = true;
}

// ---- adapter notifiee

Kiv::Ptr<Adapter> Adapter::KivNboAttrLogSaAdapter_Is(Kiv::Ptr<Sb820Config> const& entity, Kiv::Ptr<Sa> const& sa) {
    return rep::newAdapterNotifiee<Adapter>(entity, sa);
}

Adapter::KivNboAttrLogSaAdapter_(Kiv::Ptr<Sb820Config> const& entity, Sa* sa)
    : KivNboAttrLogSaAdapter<Sa, Sb820Config::Notifiee>(entity, sa) {}

Adapter::~KivNboAttrLogSaAdapter_() = default;

// The pointer back to the state adapter is uncounted and can be null; the notification is then
// dropped. The handlers below follow the same rule.
void Adapter::onIsNondestructing() {
    if (Sa* sa = kivRawSa()) sa->onIsNondestructing();
}
void Adapter::onHam() {
    if (Sa* sa = kivRawSa()) sa->onHam();
}
void Adapter::onGpo(Kiv::Name const& name) {
    if (Sa* sa = kivRawSa()) sa->onGpo(name);
}
void Adapter::onLedBlock(Kiv::Name const& name) {
    if (Sa* sa = kivRawSa()) sa->onLedBlock(name);
}
void Adapter::onTempSensor(Sb820TempInput input) {
    if (Sa* sa = kivRawSa()) sa->onTempSensor(input);
}
void Adapter::onFanController() {
    if (Sa* sa = kivRawSa()) sa->onFanController();
}
void Adapter::onOpMode() {
    if (Sa* sa = kivRawSa()) sa->onOpMode();
}
void Adapter::onConfigReady() {
    if (Sa* sa = kivRawSa()) sa->onConfigReady();
}

// ---- flow-out

Dirty::Bit Sa::FlowOut::dirtyBitOf(Kiv::AttributeId id) {
    // Ids outside the own attributes fall to the default and share bit 0 with isNondestructing, so
    // callers pass own ids only. A new attribute needs a case here as well as an entry in
    // ownAttributes and in the switches that call the handlers.
    switch (id) {
    case Id::ham: return Dirty::ham;
    case Id::gpo: return Dirty::gpo;
    case Id::ledBlock: return Dirty::ledBlock;
    case Id::tempSensor: return Dirty::tempSensor;
    case Id::fanController: return Dirty::fanController;
    case Id::opMode: return Dirty::opMode;
    case Id::configReady: return Dirty::configReady;
    default: return Dirty::isNondestructing;
    }
}

Sa::FlowOut::FlowOut(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::StreamAdapter* adapter,
                     Kiv::ConnectDesc const& desc, bool flag, Kiv::AttributeId start)
    : Kiv::NboAttrLog::FlowOut(out, adapter, desc, flag, start) {
    dirty0_.clear();
    // A start of 260 sets bits 3 to 7, the value 0xF8, so ledBlock and everything after it is sent
    // again. A start of 6 or less sets all eight bits, and one above 264 sets none.
    for (Kiv::AttributeId id : ownAttributes)
        if (id >= start) dirty0_.dirtyIs(dirtyBitOf(id), true);
}

Sa::FlowOut::~FlowOut() = default;

bool Sa::FlowOut::hasDirtyAttributes() const {
    // The base class's attributes count too: handleAttrFlowOut uses this answer to decide whether
    // another pass is needed, and own bits alone would miss work left there.
    return Kiv::NboAttrLog::FlowOut::hasDirtyAttributes() || dirty0_.value() != 0;
}

} // namespace Hardware::Sb820
