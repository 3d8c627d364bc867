// Kiv::AttrLogFlow: the steps every generated state adapter shares, for the
// platform's base adapters and for the adapters derived from them: the
// outgoing handler of one attribute (write now, defer through the flow-out,
// or write nothing), the record framing, the retry guard of records that
// hold entity references, the steps of a scheduled flow-out pass, and the
// scope in which an incoming record is applied.
//
// Option bits read here (the adapter's Kiv_BitSet):
//   2 read-only stream (write access first), 3 read-only proxy (incoming),
//   4 active: set while the adapter applies a record of its own stream,
//   5 and 8 write nothing, 13 return at once, 20 scheduled mode (clear:
//   immediate), 22 a scheduled flow-out is being handled (write now),
//   26 must be set for anything to be written, 27 defer even with room.
//
// A handler that refers to other entities writes its record under the
// retry guard (AttrLogRecordException: written again from the header, at
// most recordRetries times) and defers on EntityIdUnavailableException
// (dirty bit, flow-out attribute id, data bit 4), so the flow resumes at
// that attribute once the id exists.
//
// Runs on the stream's activity thread; bits 4 and 22 are that thread's
// re-entrancy state and need no lock.
//
//   Kiv::AttrLogFlow::handle(*this, 259, nullptr, [&](bool d) { dirtyIs(d); },
//       [&](Kiv::NboAttrLog::Out& out) {
//           Kiv::AttrLogFlow::headerIs(out, entityId(), 259, Kiv::AttrLogFlow::valueRecord);
//           out << static_cast<int>(gpo()->activeType());
//           Kiv::AttrLogFlow::closeIs(out);
//       });
#pragma once

#include <Kiv/Exception.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/StreamAdapter.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace Kiv {

class AttrLogFlow {
public:
    static constexpr unsigned readOnlyBit = 2;
    static constexpr unsigned readOnlyProxyBit = 3;
    static constexpr unsigned activeBit = 4;
    static constexpr unsigned unconfirmedBit = 5;
    static constexpr unsigned silentBit = 8;
    static constexpr unsigned offBit = 13;
    static constexpr unsigned scheduledBit = 20;
    static constexpr unsigned flowOutHandlingBit = 22;
    static constexpr unsigned writeBit = 26;
    static constexpr unsigned deferBit = 27;

    // Header flags and numbers of a record kind.
    struct RecordKind {
        bool firstFlag;
        std::uint32_t firstNumber;
        std::uint32_t secondNumber;
        bool secondFlag;
    };
    static constexpr RecordKind boolRecord{false, 1, 0, false};
    // Enumerations, numbers and entity references.
    static constexpr RecordKind valueRecord{true, 0, 0, false};
    // A member's creation record, keyed like the parent's child records.
    static constexpr RecordKind memberRecord{true, 0, 151, false};
    static constexpr RecordKind creationRecord{true, 0, 0, false};

    static bool bit(Kiv::PtrInterface::NotifieeConst const& sa, unsigned b) { return sa.kiv_bitSet().test(b); }
    static void bitIs(Kiv::PtrInterface::NotifieeConst& sa, unsigned b, bool on) {
        Kiv::Kiv_BitSet bits = sa.kiv_bitSet();
        if (bits.test(b) == on) return;
        bits.set(b, on);
        sa.kiv_bitSetIs(bits);
    }

    static Kiv::NboAttrLog::MsgHeader header(Kiv::EntityId id, std::int32_t attrId, RecordKind kind) {
        return {id, attrId, kind.firstFlag, kind.firstNumber, kind.secondNumber, kind.secondFlag};
    }
    static Kiv::NboAttrLog::MsgHeader creationHeader() {
        return header(Kiv::NboAttrLog::creationEntityId, static_cast<std::int32_t>(Kiv::NboAttrLog::creationAttrId),
                      creationRecord);
    }
    // Header and opening token; closeIs writes the closing token.
    static void headerIs(Kiv::NboAttrLog::Out& out, Kiv::EntityId id, std::int32_t attrId, RecordKind kind) {
        out.nextHeaderIs(header(id, attrId, kind));
        out << Kiv::Connection::Out::TransactToken::open;
    }
    static void closeIs(Kiv::NboAttrLog::Out& out) { out << Kiv::Connection::Out::TransactToken::close; }

    // A creation record: the type ids (the entity's own first, then its
    // bases'), the constructor arguments `args(out)` writes, and the id the
    // entity has in the stream. Under the retry guard, take the entity
    // references before: a failure then leaves no record begun.
    template <class Args>
    static void creationRecordIs(Kiv::NboAttrLog::Out& out, std::initializer_list<char const*> typeIds,
                                 Kiv::EntityId id, Args&& args) {
        headerIs(out, Kiv::NboAttrLog::creationEntityId, static_cast<std::int32_t>(Kiv::NboAttrLog::creationAttrId),
                 creationRecord);
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
        for (char const* t : typeIds) out << Kiv::TypeId(t);
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
        args(out);
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::entityId);
        out << id;
        closeIs(out);
    }

    // An entity reference as its id in the stream, 0 for none. Creation
    // records give the referenced entity an id; a change record requires one.
    // With `assign`, an entity the stream does not know yet is first shown to
    // the stream's referent reactor, which may announce it to the peer.
    static Kiv::EntityId referenceId(Kiv::Entity const* e, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, bool assign) {
        if (!e) return 0;
        if (assign && out && out->referentReactor() && !Kiv::NboAttrLog::isValid(out->entityIdOf(*e)))
            out->referentReactor()(*e);
        return e->entityId(out, assign, true, true);
    }

    static constexpr Kiv::ExceptionId recordRetryExpectId = 48;
    // How often a record is written again after AttrLogRecordException before
    // the exception is let through: a record that fails the same way every
    // time (a text too long for a record) must not hang the activity thread.
    static constexpr unsigned recordRetries = 8;

    // The retry guard of records that hold entity references: an
    // AttrLogRecordException abandons the record (the stream sends nothing of
    // it) and the whole record is written again from its header. Giving up
    // is never silent: the stream counts the record as abandoned and an
    // error line is traced (recordAbandoned) before the exception goes on.
    // Guards nest (a record's writer may run another guarded writer): only
    // the outermost one reports.
    template <class Write>
    static void writtenWithRetry(Kiv::StreamAdapter const& sa, Write&& write) {
        RetryGuardDepth const depth;
        for (unsigned attempt = 1;; ++attempt) {
            try {
                Kiv::Expect expect(recordRetryExpectId);
                write();
                return;
            } catch (Kiv::AttrLogRecordException const& e) {
                if (attempt >= recordRetries) {
                    if (depth.outermost()) recordAbandoned(sa, e);
                    throw;
                }
            }
        }
    }
    // The number of retry guards running on this thread, one place for the
    // whole process (shared by every library's guards).
    KIV_EXPORT static unsigned& retryGuardDepth();
    class RetryGuardDepth {
    public:
        RetryGuardDepth() { ++retryGuardDepth(); }
        ~RetryGuardDepth() { --retryGuardDepth(); }
        RetryGuardDepth(RetryGuardDepth const&) = delete;
        RetryGuardDepth& operator=(RetryGuardDepth const&) = delete;
        bool outermost() const { return retryGuardDepth() == 1; }
    };
    // Counts the record on the adapter's stream (Out::abandonedRecords) and
    // traces, on facility "KivAttrLog" at level 1, which entity's record was
    // given up and why.
    KIV_EXPORT static void recordAbandoned(Kiv::StreamAdapter const& sa, Kiv::Exception const& why);

    // The flow-out of `sa`, made by the stream's demuxer when there is none.
    static Kiv::Ptr<Kiv::NboAttrLog::FlowOut> flowOutFor(Kiv::StreamAdapter& sa) {
        if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = sa.flowOut()) return f;
        if (Kiv::Ptr<Kiv::NboAttrLog::Demuxer> d = sa.streamDemuxer())
            return d->createFlowOut(&sa, {}, false, Kiv::NboAttrLog::FlowOut::noStart);
        // No demuxer (an output with no paired input): the adapter's own.
        Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f =
            sa.flowOutIs(sa.nboAttrLogOut(), {}, false, Kiv::NboAttrLog::FlowOut::noStart);
        sa.flowOutSet(f);
        return f;
    }

    // Clears bit 4 when the handler leaves.
    class ActiveCleared {
    public:
        explicit ActiveCleared(Kiv::PtrInterface::NotifieeConst& sa) : sa_(sa) {}
        ~ActiveCleared() { bitIs(sa_, activeBit, false); }
        ActiveCleared(ActiveCleared const&) = delete;
        ActiveCleared& operator=(ActiveCleared const&) = delete;
    private:
        Kiv::PtrInterface::NotifieeConst& sa_;
    };

    // The outgoing handler of attribute `id`: decides whether to write now
    // or to defer, and writes with `write(out)`. `dirtyIs(bool)` sets the
    // attribute's dirty bit on the adapter's current flow-out. With
    // `references`, the record holds entity references (retry and deferral,
    // see above). `attr` is the attribute's descriptor for the read-only
    // refusal (may be null), or a callable that finds it, asked only then.
    // Clears bit 4 on every exit but the bit-13 one.
    template <class Attr, class DirtyIs, class Write>
    static void handle(Kiv::StreamAdapter& sa, Kiv::AttributeId id, Attr&& attr, DirtyIs&& dirtyIs,
                       Write&& write, bool references = false) {
        if (bit(sa, offBit)) return;
        if (!bit(sa, activeBit) && sa.handlingFlowInFor(id)) return;
        ActiveCleared cleared(sa);
        if (bit(sa, unconfirmedBit) || bit(sa, silentBit) || !bit(sa, writeBit) || bit(sa, activeBit)) return;
        Kiv::Ptr<Kiv::NboAttrLog::Out> out = sa.nboAttrLogOut();
        if (!out) return;
        if (bit(sa, readOnlyBit) && !sa.convertedToWritable(false)) {
            if constexpr (std::is_invocable_v<Attr&>)
                sa.doThrowReadOnly(attr());
            else
                sa.doThrowReadOnly(attr);
        }
        bool const room = out->hasSufficientBuffer();
        bool now;
        if (bit(sa, flowOutHandlingBit)) {
            // Sending what the flow-out holds: in either mode, now.
            now = true;
        } else if (bit(sa, scheduledBit)) {
            now = room && !bit(sa, deferBit);
            if (!now) {
                if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = flowOutFor(sa)) {
                    f->attrIdIs(id);
                    dirtyIs(true);
                }
            }
        } else {
            now = sa.prepareImmediateTransmission(id, !room);
            dirtyIs(!now);
        }
        if (!now) return;
        // Clean before the write: a write that defers its own record (an id
        // not there yet) marks the attribute dirty again and keeps it so.
        dirtyIs(false);
        if (!references) {
            write(*out);
            return;
        }
        try {
            writtenWithRetry(sa, [&] { write(*out); });
        } catch (Kiv::EntityIdUnavailableException const&) {
            if (Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = flowOutFor(sa)) {
                f->attrIdIs(id);
                dirtyIs(true);
                f->kivDataBitsIs(f->kivDataBits() | Kiv::NboAttrLog::FlowOut::dataBitIncomplete);
            }
        }
    }

    // The outgoing handler of a scalar attribute `id` (no references): its
    // record is a header of `kind`, what `value(out)` writes, and the
    // closing token. `dirtyIs` as for handle.
    template <class DirtyIs, class Value>
    static void scalarIs(Kiv::StreamAdapter& sa, Kiv::AttributeId id, RecordKind kind, DirtyIs&& dirtyIs,
                         Value&& value) {
        handle(sa, id, nullptr, std::forward<DirtyIs>(dirtyIs), [&](Kiv::NboAttrLog::Out& out) {
            headerIs(out, sa.entityId(), static_cast<std::int32_t>(id), kind);
            value(out);
            closeIs(out);
        });
    }

    // Bit 22 set while a scheduled flow is handled, restored on every exit.
    class FlowOutHandling {
    public:
        FlowOutHandling(Kiv::PtrInterface::NotifieeConst& sa, bool handling)
            : sa_(sa), was_(bit(sa, flowOutHandlingBit)) {
            bitIs(sa_, flowOutHandlingBit, handling);
        }
        ~FlowOutHandling() { bitIs(sa_, flowOutHandlingBit, was_); }
        FlowOutHandling(FlowOutHandling const&) = delete;
        FlowOutHandling& operator=(FlowOutHandling const&) = delete;
    private:
        Kiv::PtrInterface::NotifieeConst& sa_;
        bool was_;
    };

    // The first steps of a scheduled flow: bit 22, data bit 4 cleared, the
    // pending aborts sent and forgotten.
    static void flowOutBegin(Kiv::StreamAdapter& sa, Kiv::NboAttrLog::FlowOut* f) {
        if (!f) return;
        f->kivDataBitsIs(f->kivDataBits() & ~Kiv::NboAttrLog::FlowOut::dataBitIncomplete);
        for (Kiv::AttributeId p : f->pendingAbortIterator()) {
            sa.sendTransactionMarker(p, 1u, 0u);
            f->pendingAbortDel(p);
        }
    }
    static bool incomplete(Kiv::NboAttrLog::FlowOut const* f) {
        return f && (f->kivDataBits() & Kiv::NboAttrLog::FlowOut::dataBitIncomplete);
    }

    // The rest of a scheduled flow over a type's own attributes `ids` (in
    // increasing order): ids below the first go to the framework's flow
    // first; then each id from `from` on gets the flow-out's attribute id
    // and `run(index)`, which sends it when dirty and answers whether it was
    // sent whole. Returns where a later call resumes, or 0 when done.
    template <std::size_t N, class Run>
    static Kiv::AttributeId flowOwn(Kiv::StreamAdapter& sa, Kiv::AttributeId from, Kiv::NboAttrLog::FlowOut* f,
                                    Kiv::AttributeId const (&ids)[N], Run&& run) {
        if (from < ids[0]) {
            if (Kiv::AttributeId next = sa.Kiv::StreamAdapter::handleAttrFlowOut(from)) return next;
            if (!sa.continueFlowOut()) return ids[0];
            from = ids[0];
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (ids[i] < from) continue;
            if (f) f->attrIdIs(ids[i]);
            bool const whole = run(i);
            if (incomplete(f) || !whole) return ids[i];
            if (i + 1 == N) return 0;
            if (!sa.continueFlowOut()) return ids[i + 1];
        }
        return 0;
    }

    // The scope of applying one incoming record: finds the input (the
    // argument, else the paired input of the adapter's stream), sets bit 4
    // when the adapter applies a record of its own stream (re-entry raises
    // "entity reactor is already active"), refuses a write through a
    // read-only proxy, and holds the entity id's flow-in. Bit 4 is cleared on
    // exit when this scope set it.
    class Apply {
    public:
        Apply(Kiv::StreamAdapter& sa, Kiv::AttributeId id, Kiv::Ptr<Kiv::NboAttrLog::In> const& input)
            : sa_(sa), in_(input ? input : sa.pairedIn()), asked_(static_cast<bool>(input)) {
            if (!in_) return;
            if (!asked_) {
                if (bit(sa_, activeBit))
                    Kiv::throwInternalException("entity reactor is already active", "Kiv", __LINE__,
                                                "Kiv::AttrLogFlow::Apply::Apply");
                bitIs(sa_, activeBit, true);
                set_ = true;
                if (bit(sa_, readOnlyProxyBit) && !sa_.readOnlyRemoteOk(id) && !sa_.convertedToWritable(false)) {
                    // The destructor does not run for a throwing constructor:
                    // the bit is cleared here, or the adapter stays "active".
                    bitIs(sa_, activeBit, false);
                    set_ = false;
                    Kiv::Entity const* e = sa_.kivNotifierEntity();
                    throw Kiv::InternalException("write-update from readonly proxy: " +
                                                     (e ? e->fullName() : Kiv::String8()),
                                                 "Kiv", __LINE__, "Kiv::AttrLogFlow::Apply::Apply");
                }
            }
            if (Kiv::Ptr<Kiv::NboAttrLog::Demuxer> d = sa_.streamDemuxer()) flowIn_ = d->flowIn(sa_.entityId());
        }
        ~Apply() {
            if (set_) bitIs(sa_, activeBit, false);
        }
        Apply(Apply const&) = delete;
        Apply& operator=(Apply const&) = delete;

        // The input, or null: then there is nothing to apply.
        Kiv::NboAttrLog::In* in() const { return in_.ptr(); }
        Kiv::Ptr<Kiv::NboAttrLog::In> const& input() const { return in_; }
        // True when another stream asks: answer with the current value.
        bool asked() const { return asked_; }

        // An enumeration's number, converted with `instance`; a number out
        // of range is counted by the stream's demuxer and kept raw.
        template <class E, class Instance>
        E enumeration(Instance&& instance) {
            std::uint32_t const raw = in_->nextU32();
            try {
                Kiv::Expect expect(Kiv::ExceptionKind::range);
                return instance(raw);
            } catch (Kiv::RangeException const&) {
                if (Kiv::Ptr<Kiv::NboAttrLog::Demuxer> d = sa_.streamDemuxer()) d->unknownEnumsInc(1);
                return static_cast<E>(raw);
            }
        }

    private:
        Kiv::StreamAdapter& sa_;
        Kiv::Ptr<Kiv::NboAttrLog::In> in_;
        Kiv::Ptr<Kiv::NboAttrLog::FlowIn> flowIn_;
        bool asked_;
        bool set_ = false;
    };

};

} // namespace Kiv
