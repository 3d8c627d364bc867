// The children and collections of Sb820Config::KivNboAttrLogSa, and its
// receiving side.
//
// Sending. Every child present (ham, each gpo, ledBlock and tempSensor
// member, fanController) gets a child state adapter on this adapter's
// stream, announced by a child-creation record: header (own id, attribute,
// true, 0, 151, false), the child's constructor arguments, the child
// adapter's id. A member that goes away is announced by a deletion record
// carrying its key. A whole collection goes between a begin and a commit
// marker, element by element; a full stream leaves the next key in the
// flow-out's bookmark and the flow resumes there.
//
// Receiving. While a record of this adapter's own stream is applied,
// option bit 4 is set, so the announcements the entity makes reach the
// element flows in forced mode: they bind the child adapter to the id the
// record carries instead of writing anything, and nothing is echoed. A
// resync marks the members at its begin marker and deletes, at its commit,
// those that no record confirmed.
#include "replication/Sb820ConfigKivNboAttrLogSa.h"

#include "reflection/internal/Sb820ConfigType.h"

#include "replication/internal/IncomingReaders.h"
#include "replication/internal/KivNboAttrLogSaSupport.h"

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/Ham.h>
#include <Fru/PciHam.h>
#include <Fru/PciHamKivNboAttrLogSa.h>
#include <Hardware/Led/LedConfig.h>
#include <Models/NboAttrLogValues.h>

#include <Kiv/Exception.h>
#include <Kiv/NboAttrLogDemuxer.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace Hardware::Sb820 {

namespace rep = replication;
namespace bit = replication::optionBit;
using Sa = Sb820Config::KivNboAttrLogSa;
using Dirty = Sa::FlowOut::KivDirtyBitSet0;
using Id = Sb820Config::AttrId;
using Token = Kiv::Connection::Out::TransactToken;

namespace {

constexpr std::uint32_t childRecordNumber = 151;
constexpr Kiv::ExceptionId nameInUseExpectId = 16;
constexpr Kiv::AttributeId envelopeId = 144;

// The child's state adapter on `out`: the demultiplexer's reactor under the
// id the stream knows the child by. This finds the adapters of children
// that keep no adapter notifiee (a window announces nothing) as well.
rep::EntitySa* childAdapterOn(Kiv::Entity const& child, Kiv::NboAttrLog::Out* out) {
    if (!out) return nullptr;
    Kiv::EntityId const id = out->entityIdOf(child);
    if (!Kiv::NboAttrLog::isValid(id)) return nullptr;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux = Kiv::demuxFor(rep::pairedInOf(out));
    if (!demux) return nullptr;
    Kiv::Ptr<Kiv::StreamAdapter> r = demux->reactor(id);
    struct ChildAdapter {};
    return r && r->kivNotifierEntity() == &child ? Kiv::castMemo<rep::EntitySa, ChildAdapter>(r.ptr()) : nullptr;
}

// The option bits a child adapter is given: the parent's, under the
// inheritable mask and the caller's mask.
rep::Kiv_BitSet childBits(Kiv::StreamAdapter const& parent) {
    return rep::bitsUnder(rep::bitsUnder(parent.kiv_bitSet(), rep::inheritableOptionMask()), Kiv::notificationBitMask());
}

void channelEntryResolved(Kiv::StreamAdapter const& sa) {
    if (Kiv::MsgChannel::Constrainer::KivEntry* e = sa.msgChannelEntry()) e->modeIs(1);
}

void dirtyBitIs(Sa& sa, Dirty::Bit b, bool dirty) {
    if (Kiv::Ptr<Sa::FlowOut> f = sa.flowOut()) f->kivDirtyBitSet0().dirtyIs(b, dirty);
}

// A change deferred until the child's entity id can be had: the flow
// resumes at `id` (data bit 4 keeps it from moving past).
void deferredUntilIdAvailable(Sa& sa, Kiv::AttributeId id, Dirty::Bit b) {
    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = rep::flowOutMade(sa);
    if (!f) return;
    f->attrIdIs(id);
    dirtyBitIs(sa, b, true);
    f->kivDataBitsIs(static_cast<unsigned char>(f->kivDataBits() | Kiv::NboAttrLog::FlowOut::dataBitIncomplete));
}

// Get or create of a child's adapter, and its child-creation record.
// `existing` is the child's adapter on the stream if any (of the right
// class), `made()` creates one; `args(out)` writes the constructor arguments.
template <class Made, class Args>
Kiv::Ptr<rep::EntitySa> childAdapterIs(Sa& sa, Kiv::AttributeId id, rep::Kiv_BitSet bits, rep::EntitySa* existing,
                                       Made&& made, Args&& args, bool guarded) {
    Kiv::Ptr<Kiv::NboAttrLog::Out> stream = sa.nboAttrLogOut();
    if (!stream) return nullptr;
    Kiv::Ptr<rep::EntitySa> child(existing);
    if (child) {
        rep::Kiv_BitSet const mask = Kiv::notificationBitMask();
        child->kiv_bitSetIs(rep::bitsReplacedUnder(child->kiv_bitSet(), bits, mask));
        if (rep::optionBitOf(*child, bit::childRecordSent)) return child;
    } else {
        child = made();
        if (!child) return nullptr;
        child->kivOnInit();
    }
    auto write = [&] {
        Kiv::NboAttrLog::Out& out = *stream;
        out.nextHeaderIs({sa.entityId(), static_cast<std::int32_t>(id), true, 0, childRecordNumber, false});
        out << Token::open;
        args(out);
        out << child->entityId() << Token::close;
    };
    if (guarded)
        rep::writtenWithRetry(sa, write);
    else
        write();
    return child;
}

// What is left to decide before an element's record: whether it is written
// now. A deferred element marks the whole collection dirty.
bool writesNow(Sa& sa, Kiv::AttributeId id, Dirty::Bit b) {
    rep::Kiv_BitSet const bits = sa.kiv_bitSet();
    bool const room = sa.nboAttrLogOut()->hasSufficientBuffer();
    if (bits.test(bit::flowOutHandling)) return true;
    if (bits.test(bit::scheduled)) {
        if (room && !bits.test(bit::deferAlways)) return true;
        if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = rep::flowOutMade(sa)) {
            f->attrIdIs(id);
            dirtyBitIs(sa, b, true);
        }
        return false;
    }
    if (sa.prepareImmediateTransmission(id, !room)) {
        dirtyBitIs(sa, b, false);
        return true;
    }
    dirtyBitIs(sa, b, true);
    return false;
}

// The members of a collection in iteration order, held for the walk: an
// element flow may change the collection.
template <class Iter>
auto membersOf(Iter i, std::size_t count) {
    using Member = std::remove_cvref_t<decltype(*i)>;
    std::vector<std::pair<std::remove_cvref_t<decltype(i->fwkKey())>, Kiv::Ptr<Member>>> members;
    members.reserve(count);
    for (; i.ptr(); ++i) members.emplace_back(i->fwkKey(), Kiv::Ptr<Member>(const_cast<Member*>(i.ptr())));
    return members;
}

// The member's own get-or-create of its adapter on `stream`; a window keeps
// no adapter notifiee, so its adapter is found through the stream's ids.
template <class Member>
Kiv::Ptr<rep::EntitySa> memberAdapterIs(Kiv::Ptr<Member> const& member, rep::Kiv_BitSet bits,
                                        Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream, Kiv::PtrInterface* owner) {
    if constexpr (std::is_same_v<Member, Fru::PciHam>) {
        if (auto* existing = dynamic_cast<Fru::PciHam::KivNboAttrLogSa*>(childAdapterOn(*member, stream.ptr())))
            return Kiv::Ptr<rep::EntitySa>(existing);
        return Kiv::Ptr<rep::EntitySa>(Fru::PciHam::KivNboAttrLogSa::KivNboAttrLogSaIs(bits, member, 1, stream, owner));
    } else {
        return member->kivNboAttrLogSaIs(bits, 1, stream, owner);
    }
}

// The single-element flow of one member (or singleton) of attribute `id`.
// In forced mode (bit 4: a record of this stream is being applied) the
// member's adapter is bound to the id next in the input; otherwise the
// member's creation record, or the deletion record when it is gone.
template <class Member, class ChildIs, class WriteDeletion>
void elementFlowed(Sa& sa, Kiv::AttributeId id, Dirty::Bit b, Kiv::Ptr<Member> const& member, ChildIs&& childIs,
                   WriteDeletion&& writeDeletion) {
    if (rep::optionBitOf(sa, bit::halted)) return;
    bool const forced = rep::optionBitOf(sa, bit::active);
    if (!forced) {
        if (sa.handlingFlowInFor(id)) return;
        rep::Kiv_BitSet const bits = sa.kiv_bitSet();
        if (bits.test(bit::unconfirmed) || bits.test(bit::silent) || !bits.test(bit::enabled)) return;
    }
    rep::ActiveCleared cleared(sa);
    Kiv::Ptr<Kiv::NboAttrLog::Out> stream = sa.nboAttrLogOut();
    if (!stream) return;
    if (forced) {
        if (!member) return;
        Kiv::Ptr<rep::EntitySa> child = memberAdapterIs(member, childBits(sa), stream, sa.channelOwner());
        Kiv::Ptr<Kiv::NboAttrLog::In> in = rep::pairedInOf(stream.ptr());
        if (!child || !in || !in->inRecord()) return;
        Kiv::EntityId const given = in->nextEntityId();
        child->doEntityIdIs(given, Kiv::demuxFor(in), true);
        if (!sa.entityIdInitialized()) in->lastEntityIdIs(sa.entityId());
        rep::optionBitIs(*child, bit::unconfirmed, false);
        return;
    }
    if (rep::optionBitOf(sa, bit::readOnly) && !sa.convertedToWritable(false))
        sa.doThrowReadOnly(rep::attrDescriptorOf(sa, id));
    if (!writesNow(sa, id, b)) return;
    if (!member) {
        writeDeletion(*stream);
        return;
    }
    try {
        rep::writtenWithRetry(sa, [&] {
            Kiv::Ptr<rep::EntitySa> child = childIs(childBits(sa), member, 1u, stream, sa.channelOwner());
            if (!child) return;
            sa.doFixChildFlags(child.ptr());
            if (sa.syncMode() == Kiv::StreamAdapter::SyncMode::resync || rep::optionBitOf(sa, bit::flowOutHandling))
                child->doThis();
        });
    } catch (Kiv::EntityIdUnavailableException const&) {
        deferredUntilIdAvailable(sa, id, b);
    }
}

void keyedDeletionWritten(Sa& sa, Kiv::NboAttrLog::Out& out, Kiv::AttributeId id, Kiv::String8 const& key) {
    out.nextHeaderIs({sa.entityId(), -static_cast<std::int32_t>(id), true, 0, 0, false});
    out << Token::open << key << Token::close;
}

void singletonDeletionWritten(Sa& sa, Kiv::NboAttrLog::Out& out, Kiv::AttributeId id) {
    out.nextHeaderIs({sa.entityId(), -static_cast<std::int32_t>(id), false, 0, 0, false});
    out << Token::open << Token::close;
}

// The whole-collection flow of attribute `id`: begin marker, one element
// flow per member from the bookmarked key on, commit marker. Returns true
// when the whole collection has been sent.
template <class Key, class Members, class Flow>
bool collectionFlowed(Sa& sa, Kiv::AttributeId id, Members const& members, Flow&& flow) {
    if (rep::optionBitOf(sa, bit::halted)) return false;
    rep::Kiv_BitSet const bits = sa.kiv_bitSet();
    if (!bits.test(bit::active) && sa.handlingFlowInFor(id)) return false;
    if (bits.test(bit::unconfirmed) || bits.test(bit::silent) || !bits.test(bit::enabled) || bits.test(bit::active))
        return true;
    if (!sa.nboAttrLogOut()) return true;
    if (bits.test(bit::readOnly) && !sa.convertedToWritable(false)) sa.doThrowReadOnly(rep::attrDescriptorOf(sa, id));

    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = sa.Kiv::StreamAdapter::flowOut();
    // Markers belong to a flow of this collection; a flow-out kept for
    // another attribute (or none) sends the members alone.
    bool const inFlow = f && f->attrId() == id;
    std::size_t at = 0;
    if (inFlow && !f->bookmark()) {
        sa.sendTransactionMarker(id, 0u, 0u);
    } else if (f && f->bookmark()) {
        Key const resume = rep::kivFlowOutBookmarkDeq<Key>(*f);
        auto found = std::find_if(members.begin(), members.end(), [&](auto const& m) { return m.first == resume; });
        // A bookmarked member deleted meanwhile: its deletion record went
        // out on its own; start over so that nothing is skipped.
        at = found == members.end() ? 0 : static_cast<std::size_t>(found - members.begin());
    }
    for (; at < members.size(); ++at) {
        flow(members[at].first, members[at].second);
        f = sa.Kiv::StreamAdapter::flowOut();
        if (!f) continue;
        bool const incomplete = rep::flowOutIncomplete(f.ptr());
        if (incomplete || !sa.continueFlowOut()) {
            if (!incomplete) ++at;
            if (at >= members.size()) {
                sa.sendTransactionMarker(id, 2u, 0u);
                return true;
            }
            f->bookmarkIs(new Key(members[at].first));
            return false;
        }
    }
    if (f && f->attrId() == id) sa.sendTransactionMarker(id, 2u, 0u);
    return true;
}

} // namespace

// ---- attribute handlers of the entity-valued attributes

void Sa::onHam() {
    Sb820Config* config = kivNotifierEntity();
    if (!config) return;
    Kiv::Ptr<Fru::PciHam> ham = config->ham();
    elementFlowed(
        *this, Id::ham, Dirty::ham, ham,
        [this](Kiv_BitSet b, Kiv::Ptr<Fru::PciHam> const& h, unsigned n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& o,
               Kiv::PtrInterface* owner) { return hamNboAttrLogAdapterIs(b, h, n, o, owner); },
        [this](Kiv::NboAttrLog::Out& out) { singletonDeletionWritten(*this, out, Id::ham); });
}

void Sa::onFanController() {
    Sb820Config* config = kivNotifierEntity();
    if (!config) return;
    elementFlowed(
        *this, Id::fanController, Dirty::fanController, config->fanController(),
        [this](Kiv_BitSet b, Kiv::Ptr<FanController> const& c, unsigned n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& o,
               Kiv::PtrInterface* owner) { return fanControllerNboAttrLogAdapterIs(b, c, n, o, owner); },
        [this](Kiv::NboAttrLog::Out& out) { singletonDeletionWritten(*this, out, Id::fanController); });
}

void Sa::onGpo(Kiv::Name const& name) {
    if (Sb820Config* config = kivNotifierEntity()) kivHandleGpoSerializeSing(name, config->gpo(name));
}

void Sa::onLedBlock(Kiv::Name const& name) {
    if (Sb820Config* config = kivNotifierEntity()) kivHandleLedBlockSerializeSing(name, config->ledBlock(name));
}

void Sa::onTempSensor(Sb820TempInput input) {
    if (Sb820Config* config = kivNotifierEntity()) kivHandleTempSensorSerializeSing(input, config->tempSensor(input));
}

void Sa::kivHandleGpoSerializeSing(Kiv::Name const& name, Kiv::Ptr<Sb820Gpo> const& gpo) {
    elementFlowed(
        *this, Id::gpo, Dirty::gpo, gpo,
        [this](Kiv_BitSet b, Kiv::Ptr<Sb820Gpo> const& g, unsigned n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& o,
               Kiv::PtrInterface* owner) { return gpoNboAttrLogAdapterIs(b, g, n, o, owner); },
        [&](Kiv::NboAttrLog::Out& out) { keyedDeletionWritten(*this, out, Id::gpo, Kiv::String8(name)); });
}

void Sa::kivHandleLedBlockSerializeSing(Kiv::Name const& name, Kiv::Ptr<LedBlock> const& ledBlock) {
    elementFlowed(
        *this, Id::ledBlock, Dirty::ledBlock, ledBlock,
        [this](Kiv_BitSet b, Kiv::Ptr<LedBlock> const& l, unsigned n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& o,
               Kiv::PtrInterface* owner) { return ledBlockNboAttrLogAdapterIs(b, l, n, o, owner); },
        [&](Kiv::NboAttrLog::Out& out) { keyedDeletionWritten(*this, out, Id::ledBlock, Kiv::String8(name)); });
}

void Sa::kivHandleTempSensorSerializeSing(Sb820TempInput input, Kiv::Ptr<Sb820TempSensor> const& tempSensor) {
    elementFlowed(
        *this, Id::tempSensor, Dirty::tempSensor, tempSensor,
        [this](Kiv_BitSet b, Kiv::Ptr<Sb820TempSensor> const& t, unsigned n, Kiv::Ptr<Kiv::NboAttrLog::Out> const& o,
               Kiv::PtrInterface* owner) { return tempSensorNboAttrLogAdapterIs(b, t, n, o, owner); },
        [&](Kiv::NboAttrLog::Out& out) {
            out.nextHeaderIs({entityId(), -static_cast<std::int32_t>(Id::tempSensor), true, 0, 0, false});
            out << Token::open << static_cast<int>(input) << Token::close;
        });
}

bool Sa::kivHandleGpoSerializeColl() {
    Sb820Config* config = kivNotifierEntity();
    if (!config) return true;
    return collectionFlowed<Kiv::Name>(*this, Id::gpo, membersOf(config->gpoIterConst(), config->gpos()),
                                       [this](Kiv::Name const& k, auto const& m) { kivHandleGpoSerializeSing(k, m); });
}

bool Sa::kivHandleLedBlockSerializeColl() {
    Sb820Config* config = kivNotifierEntity();
    if (!config) return true;
    return collectionFlowed<Kiv::Name>(*this, Id::ledBlock,
                                       membersOf(config->ledBlockIterConst(), config->ledBlocks()),
                                       [this](Kiv::Name const& k, auto const& m) {
                                           kivHandleLedBlockSerializeSing(k, m);
                                       });
}

bool Sa::kivHandleTempSensorSerializeColl() {
    Sb820Config* config = kivNotifierEntity();
    if (!config) return true;
    return collectionFlowed<Sb820TempInput>(*this, Id::tempSensor,
                                            membersOf(config->tempSensorIterConst(), config->tempSensors()),
                                            [this](Sb820TempInput k, auto const& m) {
                                                kivHandleTempSensorSerializeSing(k, m);
                                            });
}

// ---- child adapters

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::hamNboAttrLogAdapterIs(Kiv_BitSet bits, Kiv::Ptr<Fru::PciHam> const& ham,
                                                                  unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                  Kiv::PtrInterface* owner) {
    if (!ham) return nullptr;
    rep::EntitySa* existing = childAdapterOn(*ham, nboAttrLogOut().ptr());
    if (existing && !dynamic_cast<Fru::PciHam::KivNboAttrLogSa*>(existing)) existing = nullptr;
    return childAdapterIs(
        *this, Id::ham, bits, existing,
        [&] {
            return Kiv::Ptr<rep::EntitySa>(
                Fru::PciHam::KivNboAttrLogSa::KivNboAttrLogSaIs(bits, ham, n, nboAttrLogOut(), owner));
        },
        [&](Kiv::NboAttrLog::Out& out) { Fru::PciHam::KivNboAttrLogSa::constructorValuesIs(out, *ham); }, false);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::gpoNboAttrLogAdapterIs(Kiv_BitSet bits, Kiv::Ptr<Sb820Gpo> const& gpo,
                                                                  unsigned int n, Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                  Kiv::PtrInterface* owner) {
    if (!gpo) return nullptr;
    Kiv::Ptr<Kiv::NboAttrLog::Out> stream = nboAttrLogOut();
    return childAdapterIs(
        *this, Id::gpo, bits, gpo->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(stream)).ptr(),
        [&] { return gpo->kivNboAttrLogSaIs(bits, n, stream, owner); },
        [&](Kiv::NboAttrLog::Out& out) {
            out << Kiv::String8(gpo->name()) << static_cast<int>(gpo->direction())
                << rep::referenceId(gpo->ham(), stream, true) << gpo->offset() << static_cast<int>(gpo->polarity());
        },
        true);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::ledBlockNboAttrLogAdapterIs(Kiv_BitSet bits,
                                                                       Kiv::Ptr<LedBlock> const& ledBlock,
                                                                       unsigned int n,
                                                                       Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                       Kiv::PtrInterface* owner) {
    if (!ledBlock) return nullptr;
    Kiv::Ptr<Kiv::NboAttrLog::Out> stream = nboAttrLogOut();
    return childAdapterIs(
        *this, Id::ledBlock, bits, ledBlock->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(stream)).ptr(),
        [&] { return ledBlock->kivNboAttrLogSaIs(bits, n, stream, owner); },
        [&](Kiv::NboAttrLog::Out& out) {
            out << Kiv::String8(ledBlock->name()) << ledBlock->redOffset() << ledBlock->greenOffset()
                << rep::referenceId(ledBlock->ledConfig(), stream, true);
        },
        true);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::tempSensorNboAttrLogAdapterIs(Kiv_BitSet bits,
                                                                         Kiv::Ptr<Sb820TempSensor> const& tempSensor,
                                                                         unsigned int n,
                                                                         Kiv::Ptr<Kiv::NboAttrLog::Out> const&,
                                                                         Kiv::PtrInterface* owner) {
    if (!tempSensor) return nullptr;
    Kiv::Ptr<Kiv::NboAttrLog::Out> stream = nboAttrLogOut();
    return childAdapterIs(
        *this, Id::tempSensor, bits,
        tempSensor->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(stream)).ptr(),
        [&] { return tempSensor->kivNboAttrLogSaIs(bits, n, stream, owner); },
        [&](Kiv::NboAttrLog::Out& out) {
            out << tempSensor->localId() << tempSensor->globalId()
                << rep::referenceId(tempSensor->tempSensorEnvConfig(), stream, true)
                << rep::referenceId(tempSensor->tempSensorEnvStatus(), stream, true)
                << static_cast<int>(tempSensor->tempInput());
        },
        true);
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::fanControllerNboAttrLogAdapterIs(
    Kiv_BitSet bits, Kiv::Ptr<FanController> const& fanController, unsigned int n,
    Kiv::Ptr<Kiv::NboAttrLog::Out> const&, Kiv::PtrInterface* owner) {
    if (!fanController) return nullptr;
    Kiv::Ptr<Kiv::NboAttrLog::Out> stream = nboAttrLogOut();
    return childAdapterIs(
        *this, Id::fanController, bits,
        fanController->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(stream)).ptr(),
        [&] { return fanController->kivNboAttrLogSaIs(bits, n, stream, owner); },
        [&](Kiv::NboAttrLog::Out& out) { out << Kiv::String8(fanController->name()); }, false);
}

namespace {

// The adapter of `child` on `stream`, of the child's adapter class, taken
// off that stream and returned (it lives on while someone holds it).
template <class Child>
Kiv::Ptr<rep::EntitySa> childAdapterDelOn(Kiv::Ptr<Child> const& child, Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream) {
    if (!child || !stream) return nullptr;
    Kiv::Ptr<rep::EntitySa> kept;
    if constexpr (std::is_same_v<Child, Fru::PciHam>)
        kept = dynamic_cast<Fru::PciHam::KivNboAttrLogSa*>(childAdapterOn(*child, stream.ptr()));
    else
        kept = child->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(stream));
    if (kept && kept->nboAttrLogOut() == stream) kept->doRemountSelf(nullptr);
    return kept;
}

} // namespace

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::hamNboAttrLogAdapterDel(Kiv::Ptr<Fru::PciHam> const& ham) {
    return childAdapterDelOn(ham, nboAttrLogOut());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::gpoNboAttrLogAdapterDel(Kiv::Ptr<Sb820Gpo> const& gpo) {
    return childAdapterDelOn(gpo, nboAttrLogOut());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::ledBlockNboAttrLogAdapterDel(Kiv::Ptr<LedBlock> const& ledBlock) {
    return childAdapterDelOn(ledBlock, nboAttrLogOut());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::tempSensorNboAttrLogAdapterDel(Kiv::Ptr<Sb820TempSensor> const& tempSensor) {
    return childAdapterDelOn(tempSensor, nboAttrLogOut());
}

Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> Sa::fanControllerNboAttrLogAdapterDel(
    Kiv::Ptr<FanController> const& fanController) {
    return childAdapterDelOn(fanController, nboAttrLogOut());
}

void Sa::doRemountSelf(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) {
    // The children's adapters are those of the stream being left.
    Kiv::Ptr<Kiv::NboAttrLog::Out> const left = nboAttrLogOut();
    Kiv::Ptr<Sb820Config> config = notifier();
    Kiv::Entity::KivNboAttrLogSa::doRemountSelf(out);
    if (!config || !left || left == out) return;
    childAdapterDelOn(config->ham(), left);
    for (auto const& m : membersOf(config->gpoIterConst(), config->gpos())) childAdapterDelOn(m.second, left);
    for (auto const& m : membersOf(config->ledBlockIterConst(), config->ledBlocks())) childAdapterDelOn(m.second, left);
    for (auto const& m : membersOf(config->tempSensorIterConst(), config->tempSensors()))
        childAdapterDelOn(m.second, left);
    childAdapterDelOn(config->fanController(), left);
}

// ---- receiving side

namespace {

// An id received from a peer may be any 32-bit number, INT_MIN included:
// compared as it is, never negated.
bool isInstantiating(std::int32_t id) {
    constexpr auto first = static_cast<std::int32_t>(Id::ham);
    constexpr auto last = static_cast<std::int32_t>(Id::fanController);
    return (id >= first && id <= last) || (id >= -last && id <= -first);
}

// Where a creation record's known arguments end when a newer sender wrote
// more: the envelope's payload length, counted from the message start.
struct Envelope {
    std::size_t payloadEnd = 0;   // 0: no envelope
    void skipTail(Kiv::NboAttrLog::In& in) const {
        if (payloadEnd && payloadEnd <= in.length() && payloadEnd > in.position()) in.positionIs(payloadEnd);
    }
};

// The entity reference next in the input, of type T; a resolved
// reference marks the message channel's entry.
template <class T>
Kiv::Ptr<T> referenceRead(Sa const& sa, Kiv::NboAttrLog::In& in) {
    Kiv::Ptr<T> e = in.template nextEntity<T>();
    channelEntryResolved(sa);
    return e;
}

} // namespace

void Sa::handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions options, unsigned int length,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) {
    IncomingEntry entry(*this, id, input,
                        "Hardware::Sb820::Sb820Config::KivNboAttrLogSa::handleAttrDeserialization");
    Kiv::Ptr<Kiv::NboAttrLog::In> in(entry.in());
    Kiv::Ptr<Sb820Config> config = notifier();
    if (!in || !config) return;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux = streamDemuxer();
    Kiv::Ptr<Kiv::NboAttrLog::FlowIn> flowIn = demux ? demux->flowIn(entityId()) : nullptr;

    auto signedId = static_cast<std::int32_t>(id);
    Envelope envelope;
    if (signedId == static_cast<std::int32_t>(envelopeId) || signedId == -static_cast<std::int32_t>(envelopeId)) {
        std::size_t const start = in->position();
        std::uint16_t const block = in->nextU16();
        std::uint16_t const payload = in->nextU16();
        std::int32_t inner = 0;
        while (in->position() - start < block) {
            std::int32_t const a = in->nextint();
            if (isInstantiating(a)) {
                inner = a;
                in->positionIs(std::min<std::size_t>(start + block, in->length()));
                break;
            }
        }
        if (inner == 0) return;   // nothing this type knows
        if (inner > 0) in->nextU32();
        if (payload) envelope.payloadEnd = start + payload;
        signedId = inner;
    }

    Kiv::NboAttrLog::In& r = *in;
    switch (signedId) {
    case static_cast<std::int32_t>(Id::isNondestructing): {
        bool const v = r.nextbool();
        if (input) onIsNondestructing(); else config->isNondestructingIs(v);
        return;
    }
    case static_cast<std::int32_t>(Id::opMode): {
        OperationalMode const v = enumFromLog(r, demux.ptr(), OperationalModeInstance);
        if (input) onOpMode(); else config->opModeIs(v);
        return;
    }
    case static_cast<std::int32_t>(Id::configReady): {
        bool const v = r.nextbool();
        if (input) onConfigReady(); else config->configReadyIs(v);
        return;
    }
    case static_cast<std::int32_t>(Kiv::NboAttrLog::syncModeAttrId): {
        SyncMode const mode = Kiv::SyncModeInstance(r.nextU32());
        for (Kiv::Ptr<Kiv::NboAttrLog::Demuxer> const& d : Kiv::globalNboAttrLogDemuxerManager().nboDemuxerIterator()) {
            Kiv::Ptr<Kiv::StreamAdapter> reactor = d->reactor(entityId());
            if (!reactor || reactor->kivNotifierEntity() != config.ptr() || !entityIdInitialized()) continue;
            rep::optionBitIs(*reactor, bit::halted, true);
            reactor->syncModeIs(mode);
            rep::optionBitIs(*reactor, bit::halted, false);
        }
        if (Kiv::MsgChannel::Constrainer::KivEntry* e = msgChannelEntry()) e->modeIs(3);
        // A configuration is never held by a framework directory here, so
        // the directory entry step of a live sync has nothing to do.
        return;
    }
    default:
        break;
    }

    if (!isInstantiating(signedId)) {
        doBaseKivNboAttrLogSaMsg(id, options, length, input);
        return;
    }

    // A creation of a child: constructor arguments, then the child's id,
    // which stays in the input for the element flow to bind.
    auto peekedId = [&r] {
        std::size_t const at = r.position();
        Kiv::EntityId const eid = r.nextEntityId();
        r.positionIs(at);
        return eid;
    };
    // Runs the factory with the child's id in force; a member under the key
    // with other arguments is replaced. `answer` binds an identical member
    // that the factory found without announcing anything. The id is checked
    // first: one the stream may not bind to this member refuses the record
    // before anything changes.
    //
    // A replacement is a deletion and a creation. When the creation fails
    // (no memory), `restore(old)` makes the deleted member again with its
    // own arguments, with the element flows halted (it is bound to no id and
    // echoes nothing), so that the record is applied whole or not at all;
    // the failure then passes on, and the demultiplexer drops the
    // connection for a resync.
    auto created = [&](auto&& factory, auto&& remove, auto&& member, auto&& answer, bool ephemeralCheck,
                       auto&& restore) {
        if (demux) demux->receivedEntityIdCheck(peekedId(), member().ptr());
        {
            Kiv::MsgChannel::DeserializingEidAnchor anchor(peekedId(), config.ptr());
            try {
                Kiv::Expect expect(nameInUseExpectId);
                factory();
            } catch (Kiv::NameInUseException const&) {
                auto old = member();
                remove();
                rep::optionBitIs(*this, bit::active, true);
                try {
                    factory();
                } catch (...) {
                    rep::optionBitIs(*this, bit::halted, true);
                    try {
                        if (!member()) restore(old);
                    } catch (...) {
                    }
                    rep::optionBitIs(*this, bit::halted, false);
                    throw;
                }
            }
        }
        if (rep::optionBitOf(*this, bit::active)) {
            Kiv::EntityId const eid = peekedId();
            if (demux) demux->checkEphemeralEntityDeletion(Kiv::Ptr<Kiv::Entity>(member()), eid, ephemeralCheck);
            rep::optionBitIs(*this, bit::active, true);
            answer();
        }
        if (auto m = member()) m->kivMarkedForDeletionIs(false);
        channelEntryResolved(*this);
    };

    switch (signedId) {
    case static_cast<std::int32_t>(Id::ham): {
        Kiv::Name const name(r.nextString());
        unsigned int const offset = r.nextU32();
        unsigned int const size = r.nextU32();
        Kiv::String8 const filename = r.nextString();
        Kiv::Name const deviceName(r.nextString());
        Kiv::String8 const statusDir = r.nextString();
        Inventory::PciAddress const address = Inventory::nextPciAddress(r);
        Inventory::PciId const pciId = Inventory::nextPciId(r);
        bool const terminate = r.nextbool();
        envelope.skipTail(r);
        if (input) {
            onHam();
            return;
        }
        // The window is configuration only: nothing here opens its file.
        created([&] { config->hamIs(name, offset, size, filename, deviceName, statusDir, address, pciId, terminate); },
                [&] { config->hamDel(); }, [&] { return config->ham(); }, [&] { onHam(); }, false,
                [&](Kiv::Ptr<Fru::PciHam> const& o) {
                    config->hamIs(o->name(), o->offset(), o->size(), o->filename(), o->deviceName(),
                                  o->pciDeviceStatusDirName(), o->address(), o->pciId(),
                                  o->terminateOnHardwareRemoval());
                });
        return;
    }
    case static_cast<std::int32_t>(Id::gpo): {
        Kiv::Name const name(r.nextString());
        Direction const direction = enumFromLog(r, demux.ptr(), DirectionInstance);
        Kiv::Ptr<Fru::Ham> ham = referenceRead<Fru::Ham>(*this, r);
        unsigned int const offset = r.nextU32();
        Polarity const polarity = enumFromLog(r, demux.ptr(), PolarityInstance);
        envelope.skipTail(r);
        if (input) {
            Kiv::Expect expect(nameInUseExpectId);
            onGpo(name);
            return;
        }
        created([&] { config->gpoIs(name, direction, ham, offset, polarity); }, [&] { config->gpoDel(name); },
                [&] { return config->gpo(name); }, [&] { onGpo(name); }, true, [&](Kiv::Ptr<Sb820Gpo> const& o) {
                    config->gpoIs(o->name(), o->direction(), o->ham(), o->offset(), o->polarity());
                });
        return;
    }
    case static_cast<std::int32_t>(Id::ledBlock): {
        Kiv::Name const name(r.nextString());
        unsigned int const red = r.nextU32();
        unsigned int const green = r.nextU32();
        Kiv::Ptr<Hardware::Led::LedConfig> led = referenceRead<Hardware::Led::LedConfig>(*this, r);
        envelope.skipTail(r);
        if (input) {
            Kiv::Expect expect(nameInUseExpectId);
            onLedBlock(name);
            return;
        }
        created([&] { config->ledBlockIs(name, red, green, led); }, [&] { config->ledBlockDel(name); },
                [&] { return config->ledBlock(name); }, [&] { onLedBlock(name); }, true,
                [&](Kiv::Ptr<LedBlock> const& o) {
                    config->ledBlockIs(o->name(), o->redOffset(), o->greenOffset(), o->ledConfig());
                });
        return;
    }
    case static_cast<std::int32_t>(Id::tempSensor): {
        Hardware::SensorId const localId = Hardware::nextSensorId(r);
        Hardware::SensorId const globalId = Hardware::nextSensorId(r);
        auto envConfig = referenceRead<Environment::Temperature::TempSensorConfig>(*this, r);
        auto envStatus = referenceRead<Environment::Temperature::TempSensorStatus>(*this, r);
        Sb820TempInput const tempInput = enumFromLog(r, demux.ptr(), Sb820TempInputInstance);
        envelope.skipTail(r);
        if (input) {
            Kiv::Expect expect(nameInUseExpectId);
            onTempSensor(tempInput);
            return;
        }
        created([&] { config->tempSensorIs(localId, globalId, envConfig, envStatus, tempInput); },
                [&] { config->tempSensorDel(tempInput); },
                [&] { return config->tempSensor(tempInput); }, [&] { onTempSensor(tempInput); }, true,
                [&](Kiv::Ptr<Sb820TempSensor> const& o) {
                    config->tempSensorIs(o->localId(), o->globalId(), o->tempSensorEnvConfig(),
                                         o->tempSensorEnvStatus(), o->tempInput());
                });
        return;
    }
    case static_cast<std::int32_t>(Id::fanController): {
        Kiv::Name const name(r.nextString());
        envelope.skipTail(r);
        if (input) {
            onFanController();
            return;
        }
        created([&] { config->fanControllerIs(name); }, [&] { config->fanControllerDel(); },
                [&] { return config->fanController(); }, [&] { onFanController(); }, false,
                [&](Kiv::Ptr<FanController> const& o) {
                    // With its window and fans: what the deleted one held.
                    Kiv::Ptr<FanController> again = config->fanControllerIs(o->name());
                    again->hamIs(o->ham());
                    for (auto f = o->fanConfigIterConst(); f.ptr(); ++f)
                        again->fanConfigIs(f->name(), f->fanId(), f->groupId(), f->pwmFrequency(),
                                           f->pulsesPerRevolution(), f->fanEnvConfig(), f->fanEnvStatus());
                });
        return;
    }
    // Deletions carry the key; asked by another stream, the current member
    // is the answer.
    case -static_cast<std::int32_t>(Id::ham):
        if (input) onHam(); else config->hamDel();
        return;
    case -static_cast<std::int32_t>(Id::gpo): {
        Kiv::Name const name(r.nextString());
        if (input) onGpo(name); else config->gpoDel(name);
        return;
    }
    case -static_cast<std::int32_t>(Id::ledBlock): {
        Kiv::Name const name(r.nextString());
        if (input) onLedBlock(name); else config->ledBlockDel(name);
        return;
    }
    case -static_cast<std::int32_t>(Id::tempSensor): {
        // A key this library cannot name is refused: there is no member under it.
        Sb820TempInput const key = Sb820TempInputInstance(r.nextU32());
        if (input) onTempSensor(key); else config->tempSensorDel(key);
        return;
    }
    case -static_cast<std::int32_t>(Id::fanController):
        if (input) onFanController(); else config->fanControllerDel();
        return;
    default:
        doBaseKivNboAttrLogSaMsg(id, options, length, input);
        return;
    }
}

void Sa::handleAttrTransaction(Kiv::AttributeId id, AttrTransactionType type, unsigned int n) {
    Kiv::Ptr<Sb820Config> config = notifier();
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux = streamDemuxer();
    if (demux) {
        Kiv::Ptr<Kiv::NboAttrLog::FlowIn> f = demux->flowIn(entityId());
        if (!f && !rep::optionBitOf(*this, bit::halted) && type == AttrTransactionType::begin) {
            f = demux->flowInIs(entityId());
            f->aidIs(id);
        } else if (f && type == AttrTransactionType::commit && f->aid() == id) {
            f->handlingTransactionIs(true);
        }
    }
    Kiv::Ptr<Kiv::NboAttrLog::Out> stream = nboAttrLogOut();
    if (config && stream && type != AttrTransactionType::abort) {
        bool const begin = type == AttrTransactionType::begin;
        Kiv::Ptr<Kiv::NboAttrLog::Out const> key(stream);
        // Begin marks every member's adapter not yet confirmed; commit
        // deletes the members that no record of the resync confirmed.
        auto marked = [&](auto const& members, auto&& del) {
            for (auto const& [k, member] : members) {
                Kiv::Ptr<rep::EntitySa> child = member->kivNboAttrLogSa(key);
                if (begin) {
                    if (child) rep::optionBitIs(*child, bit::unconfirmed, true);
                } else if (!child || rep::optionBitOf(*child, bit::unconfirmed)) {
                    rep::optionBitIs(*this, bit::active, true);
                    del(k);
                }
            }
        };
        switch (id) {
        case Id::gpo:
            marked(membersOf(config->gpoIterConst(), config->gpos()), [&](Kiv::Name const& k) { config->gpoDel(k); });
            break;
        case Id::ledBlock:
            marked(membersOf(config->ledBlockIterConst(), config->ledBlocks()),
                   [&](Kiv::Name const& k) { config->ledBlockDel(k); });
            break;
        case Id::tempSensor:
            marked(membersOf(config->tempSensorIterConst(), config->tempSensors()),
                   [&](Sb820TempInput k) { config->tempSensorDel(k); });
            break;
        case Id::ham:
            if (begin && config->ham())
                if (auto* child = childAdapterOn(*config->ham(), stream.ptr()))
                    rep::optionBitIs(*child, bit::unconfirmed, true);
            break;
        case Id::fanController:
            if (begin && config->fanController())
                if (Kiv::Ptr<rep::EntitySa> child = config->fanController()->kivNboAttrLogSa(key))
                    rep::optionBitIs(*child, bit::unconfirmed, true);
            break;
        default:
            break;
        }
        rep::optionBitIs(*this, bit::active, false);
    }
    Kiv::Entity::KivNboAttrLogSa::handleAttrTransaction(id, type, n);
}

} // namespace Hardware::Sb820

// ---- the descriptor's side

namespace Hardware::Sb820 {

Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> Sb820Config::_Type::childAttrLogIs(Kiv::KivAttr const* attribute,
                                                                Kiv::Ptr<Kiv::Entity> const& child,
                                                                Kiv::Ptr<Kiv::NboAttrLog::Out> const& output) {
    Kiv::String8 const name = attribute ? attribute->name() : Kiv::String8();
    bool const own = name == "ham" || name == "gpo" || name == "ledBlock" || name == "tempSensor" ||
                     name == "fanController";
    if (!own || !child) return Kiv::KivType::childAttrLogIs(attribute, child, output);
    Kiv::Ptr<Sb820Config> config = Kiv::dynamicPtrCast<Sb820Config>(child->parent());
    if (!config) return nullptr;
    auto* sa = dynamic_cast<Sa*>(config->kivNboAttrLogSa(Kiv::Ptr<Kiv::NboAttrLog::Out const>(output)).ptr());
    if (!sa) return nullptr;
    rep::Kiv_BitSet bits = rep::bitsUnder(sa->kiv_bitSet(), Kiv::notificationBitMask());
    bits.set(10, false);
    Kiv::Ptr<Kiv::NboAttrLog::Out> const& stream = sa->nboAttrLogOut();
    PtrInterface* owner = sa->channelOwner();
    if (name == "ham") return sa->hamNboAttrLogAdapterIs(bits, Kiv::dynamicPtrCast<Fru::PciHam>(child), 1, stream, owner);
    if (name == "gpo") return sa->gpoNboAttrLogAdapterIs(bits, Kiv::dynamicPtrCast<Sb820Gpo>(child), 1, stream, owner);
    if (name == "ledBlock")
        return sa->ledBlockNboAttrLogAdapterIs(bits, Kiv::dynamicPtrCast<LedBlock>(child), 1, stream, owner);
    if (name == "tempSensor")
        return sa->tempSensorNboAttrLogAdapterIs(bits, Kiv::dynamicPtrCast<Sb820TempSensor>(child), 1, stream,
                                                 owner);
    return sa->fanControllerNboAttrLogAdapterIs(bits, Kiv::dynamicPtrCast<FanController>(child), 1, stream, owner);
}

} // namespace Hardware::Sb820
