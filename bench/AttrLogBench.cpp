// Attribute-log records: encoding and decoding one record, and batches of
// creation records, on the library's record path (Kiv::NboAttrLog::Out and
// In of an in-process pair), framing included, beside two baselines:
//   floor     AttrLogFloor.h: the same bytes written and read fixed-width,
//             big-endian, inline as the library's writers and readers are,
//             strings read in place;
//   protobuf  the same fields in one flat message (AttrLogRecords.proto),
//             reused from call to call, with a 4-byte length in front of each.
// The records:
//   bool         isNondestructing (6) of one entity: true;
//   gpoCreation  the creation record of a parentless Sb820Gpo, as its
//                state adapter writes it: type ids "Hardware::Sb820::Sb820Gpo"
//                and "Fru::Gpo"; name "fan0", direction, window id, offset 5,
//                polarity; the new entity's id.
// Encoding ends with the queue taken by the transport; decoding starts with
// the bytes arriving at the input and reads every value back.
//   attrlog/<record>/{encode,decode}/{kiv,floor,protobuf}   ns per record;
//   attrlog/batch/{encode,decode,pair}/{kiv,floor,protobuf} 10^4 gpo
//       creation records (ids differing), ns per record; "pair" writes
//       them, moves them to the other side (ByteConnection::deliver on
//       the in-process pair) and reads them there.
// Before timing, each benchmark checks that its bytes (or, for protobuf,
// its decoded fields) are the record's, so a baseline that does less fails
// instead of timing.
#include "AttrLogFloor.h"
#include "RatioTable.h"

#include <HwSb820>

#include <Kiv/Connection.h>
#include <Kiv/NboAttrLog.h>

#include <benchmark/benchmark.h>

#ifdef HWSB820_BENCH_PROTOBUF
#include "AttrLogRecords.pb.h"
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Token = Kiv::Connection::Out::TransactToken;
using Section = Kiv::NboAttrLog::PayloadSection;
using Bytes = std::vector<std::uint8_t>;

constexpr int batchSize = 10000;
constexpr std::uint64_t boolEntity = 0x15;
constexpr std::uint64_t hamEntity = 0x9;

// Writers and readers share these values, so a change here alters both sides together. With texts
// of 25, 8 and 4 characters the creation payload is 83 bytes; 22 of header, 4 of length and 2
// tokens make a record of 111 bytes, against 29 for the bool record.
std::string const gpoType = "Hardware::Sb820::Sb820Gpo";
std::string const fruGpoType = "Fru::Gpo";
std::string const gpoName = "fan0";
constexpr int gpoDirection = Hardware::Sb820::output;
constexpr unsigned gpoOffset = 5;
constexpr int gpoPolarity = Hardware::Sb820::activeLo;

// Ids step by 4 from 9: i = 0 gives (2 << 2) | 1 = 9, i = 1 gives 13, i = 9999 gives 40005. The
// low bit keeps each id nonzero, which leaves 0 free as the readers' sign of a bad record.
std::uint64_t creationId(int i) { return (static_cast<std::uint64_t>(i + 2) << 2) | 1u; }

// ---- the library's record path

struct KivPair {
    // Records are written to a's output and read from b's input. Both ends stay members because
    // the pair batch hands them to deliver.
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    Kiv::Ptr<Kiv::NboAttrLog::Out> out;
    Kiv::Ptr<Kiv::NboAttrLog::In> in;
    KivPair() {
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        out = Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(a->out());
        in = Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(b->in());   // no demuxer: records wait for the reader
        // Set far above what a batch queues before anything takes it: 10000 records of 111 bytes
        // are 1,110,000 bytes.
        out->capacityIs(std::size_t(1) << 30);
    }
    // Returns a copy, so the bytes can still be compared or replayed after bytesSent has emptied
    // the queue.
    Bytes queued() const {
        auto [p, n] = out->pendingBytes();
        return Bytes(p, p + n);
    }
};

// The adapter's values, held as it holds them (Kiv::TypeId, Kiv::String8).
struct KivGpo {
    // Built once before the timed loops, so that making the type ids and the string is not part of
    // the figure.
    Kiv::TypeId type{Kiv::String8(gpoType)};
    Kiv::TypeId base{Kiv::String8(fruGpoType)};
    Kiv::String8 name{gpoName};
};

void kivBoolWritten(Kiv::NboAttrLog::Out& out, bool v) {
    // The same six header values as in floorBoolWritten. They must stay equal, or the byte
    // comparison at the start of kivEncode fails.
    out.nextHeaderIs({boolEntity, 6, false, 1, 0, false});
    out << Token::open << v << Token::close;
}

// Sections and values go out in the order in which kivGpoRead takes them back; nothing in the
// reader searches for a value, so both must change together. The window id is cast to unsigned
// long long to go out as 64 bits, matching nextU64 on the other side.
void kivGpoWritten(Kiv::NboAttrLog::Out& out, KivGpo const& g, std::uint64_t id) {
    out.nextHeaderIs({Kiv::NboAttrLog::creationEntityId, Kiv::NboAttrLog::creationAttrId, true, 0, 0, false});
    out << Token::open;
    out.currentPayloadSectionIs(Section::typeIds);
    out << g.type << g.base;
    out.currentPayloadSectionIs(Section::constructorArgs);
    out << g.name << gpoDirection << static_cast<unsigned long long>(hamEntity) << gpoOffset << gpoPolarity;
    out.currentPayloadSectionIs(Section::entityId);
    out << static_cast<Kiv::EntityId>(id) << Token::close;
}

// Returns the value itself, so a caller that wrote true can take false as a failure.
bool kivBoolRead(Kiv::NboAttrLog::In& in) {
    in.nextRecord();
    bool const v = in.nextbool();
    in.recordEnd();
    return v;
}

// Reads one creation record; returns its entity id (0 when a value is off).
std::uint64_t kivGpoRead(Kiv::NboAttrLog::In& in) {
    Kiv::NboAttrLog::MsgHeader const& h = in.nextRecord();
    // The checks are gathered with &= rather than &&, because each call also moves the reader
    // forward. A mismatch in one value still leaves the rest of the record consumed, and the next
    // record starts where it should.
    bool ok = h.attrId == Kiv::NboAttrLog::creationAttrId;
    ok &= in.nextPayloadSection() == Section::typeIds;
    std::string_view const type = in.nextTypeName();   // compared only: read in place
    std::string_view const base = in.nextTypeName();
    ok &= in.nextPayloadSection() == Section::constructorArgs;
    Kiv::String8 const name = in.nextString();
    int const direction = in.nextint();
    std::uint64_t const ham = in.nextU64();
    std::uint32_t const offset = in.nextU32();
    int const polarity = in.nextint();
    ok &= in.nextPayloadSection() == Section::entityId;
    std::uint64_t const id = in.nextEntityId();
    in.recordEnd();
    // Numbers are compared by value and strings by length. Only the sizes of the two views are
    // used after recordEnd, not their characters.
    ok &= type.size() == gpoType.size() && base.size() == fruGpoType.size() &&
          name.size() == gpoName.size() && direction == gpoDirection && ham == hamEntity && offset == gpoOffset &&
          polarity == gpoPolarity;
    return ok ? id : 0;
}

// ---- the floor

void floorBoolWritten(bench::AttrLogFloorOut& out, bool v) { out.boolRecordIs({boolEntity, 6, false, 1, 0, false}, v); }

void floorGpoWritten(bench::AttrLogFloorOut& out, std::uint64_t id) {
    out.gpoCreationIs({gpoType, fruGpoType, gpoName, gpoDirection, hamEntity, gpoOffset, gpoPolarity, id});
}

// False means either that no whole record was there or that its value was false; the benchmark
// writes true, so both count as wrong.
bool floorBoolRead(bench::AttrLogFloorIn& in) {
    bench::AttrLogFloorHeader h;
    bool v = false;
    return in.boolRecord(h, v) && v;
}

std::uint64_t floorGpoRead(bench::AttrLogFloorIn& in) {
    bench::AttrLogFloorHeader h;
    bench::AttrLogFloorGpo g;
    // gpoCreation must come first in the chain: h and g start uninitialised, and && keeps them
    // from being looked at when the read fails. 136 is the attribute id that gpoCreationIs puts in
    // the header.
    bool const ok = in.gpoCreation(h, g) && h.attrId == 136 && g.type.size() == gpoType.size() &&
                    g.base.size() == fruGpoType.size() && g.name.size() == gpoName.size() &&
                    g.direction == gpoDirection && g.ham == hamEntity && g.offset == gpoOffset &&
                    g.polarity == gpoPolarity;
    return ok ? g.entityId : 0;
}

// ---- protobuf

#ifdef HWSB820_BENCH_PROTOBUF
// Length-prefixed messages in a buffer that keeps its capacity.
struct ProtoOut {
    // The vector's length serves as capacity, while size is the part in use. Setting size to 0
    // empties the queue and keeps the memory for the next messages.
    Bytes bytes = Bytes(4096);
    std::size_t size = 0;
    template <class M>
    void written(M const& m) {
        // ByteSizeLong also stores the sizes that SerializeWithCachedSizesToArray relies on, so it
        // must run first and the message must not change in between.
        std::size_t const n = m.ByteSizeLong();
        // Grows to twice what is needed, so growth gets rare as messages pile up. With 4000 bytes
        // in use and a message of 120, 4124 exceeds 4096 and the buffer becomes 8248. This must
        // come before p is taken, since resize may move the bytes.
        if (size + 4 + n > bytes.size()) bytes.resize(2 * (size + 4 + n));
        std::uint8_t* p = bytes.data() + size;
        std::uint32_t const len = __builtin_bswap32(static_cast<std::uint32_t>(n));
        std::memcpy(p, &len, 4);
        m.SerializeWithCachedSizesToArray(p + 4);
        size += 4 + n;
    }
};
// Returns the bytes used, prefix included, so that a caller can step to the next message. Even an
// empty message would give 4, so 0 can only mean failure.
template <class M>
std::size_t protoRead(M& m, std::uint8_t const* p, std::size_t avail) {
    if (avail < 4) return 0;
    std::uint32_t len;
    std::memcpy(&len, p, 4);
    len = __builtin_bswap32(len);
    if (avail < 4 + len || !m.ParseFromArray(p + 4, static_cast<int>(len))) return 0;
    return 4 + len;
}

// The header's six values, set on a flat message.
template <class M>
void protoHeader(M& m, std::uint64_t eid, std::int32_t aid, bool f1, std::uint32_t n1, std::uint32_t n2, bool f2) {
    // Uses the separate header field where the message type has one. A creation message needs it,
    // because protoGpoWritten later sets entity_id to the new entity's id and would otherwise
    // overwrite the header's.
    if constexpr (requires { m.set_header_entity_id(eid); })
        m.set_header_entity_id(eid);
    else
        m.set_entity_id(eid);
    m.set_attr_id(aid);
    m.set_first_flag(f1);
    m.set_first_number(n1);
    m.set_second_number(n2);
    m.set_second_flag(f2);
}

void protoBoolWritten(ProtoOut& out, hwsb820bench::BoolChange& m, bool v) {
    protoHeader(m, boolEntity, 6, false, 1, 0, false);
    m.set_value(v);
    out.written(m);
}

void protoGpoWritten(ProtoOut& out, hwsb820bench::GpoCreation& m, std::uint64_t id) {
    protoHeader(m, 1, 136, true, 0, 0, false);
    // The message is reused and add_type_ids appends. Without the clear, the second call would
    // send four type ids, and protoGpoChecked accepts exactly two.
    m.clear_type_ids();
    m.add_type_ids(gpoType);
    m.add_type_ids(fruGpoType);
    m.set_name(gpoName);
    m.set_direction(gpoDirection);
    m.set_ham(hamEntity);
    m.set_offset(gpoOffset);
    m.set_polarity(gpoPolarity);
    m.set_entity_id(id);
    out.written(m);
}

// Follows the same convention as kivGpoRead and floorGpoRead, the id or 0, so that the batches can
// sum the results alike.
std::uint64_t protoGpoChecked(hwsb820bench::GpoCreation const& m) {
    bool const ok = m.attr_id() == 136 && m.type_ids_size() == 2 && m.type_ids(0).size() == gpoType.size() &&
                    m.type_ids(1).size() == fruGpoType.size() && m.name().size() == gpoName.size() &&
                    m.direction() == gpoDirection && m.ham() == hamEntity && m.offset() == gpoOffset &&
                    m.polarity() == gpoPolarity;
    return ok ? m.entity_id() : 0;
}
#endif

// ---- one record

enum class Record { boolChange, gpoCreation };

// Writes one record through the library and one through the floor, compares the bytes, then times
// the library alone. Each timed round writes one record and takes it off the queue.
void kivEncode(benchmark::State& state, Record r) {
    KivPair pair;
    KivGpo const g;
    Kiv::NboAttrLog::Out& out = *pair.out;
    bench::AttrLogFloorOut floor;
    r == Record::boolChange ? kivBoolWritten(out, true) : kivGpoWritten(out, g, creationId(0));
    r == Record::boolChange ? floorBoolWritten(floor, true) : floorGpoWritten(floor, creationId(0));
    // An error set before the loop keeps the loop from running, so a mismatch gives no figure.
    if (pair.queued() != Bytes(floor.data(), floor.data() + floor.size())) state.SkipWithError("bytes differ from the floor's");
    // Takes the compared record off the queue, so the first timed round starts from an empty one
    // like the others.
    out.bytesSent(out.queuedBytes());
    bool v = true;
    for (auto _ : state) {
        // Makes the compiler treat v as unknown, so it cannot fold the constant true into prepared
        // bytes.
        benchmark::DoNotOptimize(v);
        r == Record::boolChange ? kivBoolWritten(out, v) : kivGpoWritten(out, g, creationId(0));
        benchmark::DoNotOptimize(out.pendingBytes().first);
        out.bytesSent(out.queuedBytes());
    }
}

// sent() resets the fill after each record, so each one lands at the start of the initial 4096
// bytes and the buffer does not grow during timing.
void floorEncode(benchmark::State& state, Record r) {
    bench::AttrLogFloorOut out;
    bool v = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        r == Record::boolChange ? floorBoolWritten(out, v) : floorGpoWritten(out, creationId(0));
        benchmark::DoNotOptimize(out.data());
        out.sent();
    }
}

// Supplies the input for both kivDecode and floorDecode, so the two read identical bytes. The
// result is a copy, because the writer ends with this function.
Bytes floorRecord(Record r) {
    bench::AttrLogFloorOut out;
    r == Record::boolChange ? floorBoolWritten(out, true) : floorGpoWritten(out, creationId(0));
    return Bytes(out.data(), out.data() + out.size());
}

// Feeds bytes made by the floor to the library's reader, which also shows that the library accepts
// them. Each round brings one whole record and consumes it, leaving nothing over for the next.
void kivDecode(benchmark::State& state, Record r) {
    KivPair pair;
    Kiv::NboAttrLog::In& in = *pair.in;
    Bytes const bytes = floorRecord(r);
    for (auto _ : state) {
        in.bytesArrived(bytes.data(), bytes.size());
        if (r == Record::boolChange) {
            if (!kivBoolRead(in)) state.SkipWithError("wrong value");
        } else if (kivGpoRead(in) != creationId(0)) {
            state.SkipWithError("wrong value");
        }
    }
}

// Since each record is consumed in full, the next arrived() finds the buffer used up, clears it
// and reuses its memory, so it holds one record at a time.
void floorDecode(benchmark::State& state, Record r) {
    bench::AttrLogFloorIn in;
    Bytes const bytes = floorRecord(r);
    for (auto _ : state) {
        in.arrived(bytes.data(), bytes.size());
        if (r == Record::boolChange) {
            if (!floorBoolRead(in)) state.SkipWithError("wrong value");
        } else if (floorGpoRead(in) != creationId(0)) {
            state.SkipWithError("wrong value");
        }
    }
}

#ifdef HWSB820_BENCH_PROTOBUF
// The messages live outside the loop, so storage they have gained in one round can serve the next.
void protoEncode(benchmark::State& state, Record r) {
    ProtoOut out;
    hwsb820bench::BoolChange b;
    hwsb820bench::GpoCreation c;
    bool v = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        r == Record::boolChange ? protoBoolWritten(out, b, v) : protoGpoWritten(out, c, creationId(0));
        benchmark::DoNotOptimize(out.bytes.data());
        out.size = 0;
    }
}

void protoDecode(benchmark::State& state, Record r) {
    ProtoOut out;
    hwsb820bench::BoolChange b;
    hwsb820bench::GpoCreation c;
    r == Record::boolChange ? protoBoolWritten(out, b, true) : protoGpoWritten(out, c, creationId(0));
    Bytes const bytes(out.bytes.data(), out.bytes.data() + out.size);
    Bytes buffer;   // the bytes arriving, as for the other two
    for (auto _ : state) {
        buffer.assign(bytes.begin(), bytes.end());
        if (r == Record::boolChange) {
            // The parse must come first, since it fills b for the two checks after it.
            if (!protoRead(b, buffer.data(), buffer.size()) || !b.value() || b.attr_id() != 6)
                state.SkipWithError("wrong value");
        } else if (!protoRead(c, buffer.data(), buffer.size()) || protoGpoChecked(c) != creationId(0)) {
            state.SkipWithError("wrong value");
        }
    }
}
#endif

// ---- batches of creation records

enum class Batch { encode, decode, pair };

// Encode writes and drops a batch, decode replays bytes prepared once, and pair writes a batch,
// moves it across and reads it. The setup writes one full batch before timing, to have those
// bytes, and then empties the queue.
void kivBatch(benchmark::State& state, Batch what) {
    KivPair pair;
    KivGpo const g;
    Kiv::NboAttrLog::Out& out = *pair.out;
    Kiv::NboAttrLog::In& in = *pair.in;
    for (int i = 0; i < batchSize; ++i) kivGpoWritten(out, g, creationId(i));
    Bytes const all = pair.queued();
    out.bytesSent(out.queuedBytes());
    auto readAll = [&] {
        std::uint64_t sum = 0;
        // A record with a wrong value adds 0 instead of its id, so the sum falls short; a bad
        // first record leaves it 9 too low.
        for (int i = 0; i < batchSize; ++i) sum += kivGpoRead(in);
        return sum;
    };
    std::uint64_t expected = 0;
    // For 10000 records this comes to 200070000. It is worked out before the loop, so only the
    // reading side's sum is timed.
    for (int i = 0; i < batchSize; ++i) expected += creationId(i);
    for (auto _ : state) {
        if (what != Batch::decode) {
            for (int i = 0; i < batchSize; ++i) kivGpoWritten(out, g, creationId(i));
        }
        if (what == Batch::encode) {
            benchmark::DoNotOptimize(out.pendingBytes().first);
            // Nothing reads the records in this mode, so the queue has to be emptied here or it
            // would grow by a batch each round.
            out.bytesSent(out.queuedBytes());
            continue;
        }
        if (what == Batch::pair)
            Kiv::ByteConnection::deliver(pair.a, pair.b);
        else
            in.bytesArrived(all.data(), all.size());
        if (readAll() != expected) state.SkipWithError("wrong values");
    }
    // One iteration covers a whole batch, so the record count is passed on for figures per record.
    bench::unitsIs(state, batchSize);
}

// Has the same three modes as kivBatch. Writing the first batch before timing also grows the
// output buffer to full size, and sent() keeps that memory, so the timed writes need no resize.
void floorBatch(benchmark::State& state, Batch what) {
    bench::AttrLogFloorOut out;
    bench::AttrLogFloorIn in;
    for (int i = 0; i < batchSize; ++i) floorGpoWritten(out, creationId(i));
    Bytes const all(out.data(), out.data() + out.size());
    out.sent();
    std::uint64_t expected = 0;
    for (int i = 0; i < batchSize; ++i) expected += creationId(i);
    for (auto _ : state) {
        if (what != Batch::decode) {
            for (int i = 0; i < batchSize; ++i) floorGpoWritten(out, creationId(i));
        }
        if (what == Batch::encode) {
            benchmark::DoNotOptimize(out.data());
            out.sent();
            continue;
        }
        if (what == Batch::pair) {
            // arrived() copies the bytes, so the output can be emptied right after. The other
            // order would pass a size of 0 and nothing would arrive.
            in.arrived(out.data(), out.size());
            out.sent();
        } else {
            in.arrived(all.data(), all.size());
        }
        std::uint64_t sum = 0;
        for (int i = 0; i < batchSize; ++i) sum += floorGpoRead(in);
        if (sum != expected) state.SkipWithError("wrong values");
    }
    bench::unitsIs(state, batchSize);
}

#ifdef HWSB820_BENCH_PROTOBUF
// Works as floorBatch does, with a plain buffer as the receiving side and one message object for
// all records.
void protoBatch(benchmark::State& state, Batch what) {
    ProtoOut out;
    hwsb820bench::GpoCreation c;
    for (int i = 0; i < batchSize; ++i) protoGpoWritten(out, c, creationId(i));
    Bytes const all(out.bytes.data(), out.bytes.data() + out.size);
    out.size = 0;
    Bytes buffer;
    std::uint64_t expected = 0;
    for (int i = 0; i < batchSize; ++i) expected += creationId(i);
    for (auto _ : state) {
        if (what != Batch::decode) {
            for (int i = 0; i < batchSize; ++i) protoGpoWritten(out, c, creationId(i));
        }
        if (what == Batch::encode) {
            benchmark::DoNotOptimize(out.bytes.data());
            out.size = 0;
            continue;
        }
        if (what == Batch::pair) {
            // The copy stands for the transfer to the other side and must come before size is
            // reset, which would leave nothing to copy.
            buffer.assign(out.bytes.data(), out.bytes.data() + out.size);
            out.size = 0;
        } else {
            buffer.assign(all.begin(), all.end());
        }
        std::uint64_t sum = 0;
        // Messages lie back to back, so at moves on by each message's full length, its 4-byte
        // prefix included.
        std::size_t at = 0;
        for (int i = 0; i < batchSize; ++i) {
            std::size_t const n = protoRead(c, buffer.data() + at, buffer.size() - at);
            // Without a length there is no way to find the next message. Stopping leaves the sum
            // short, and the check below reports it.
            if (n == 0) break;
            at += n;
            sum += protoGpoChecked(c);
        }
        if (sum != expected) state.SkipWithError("wrong values");
    }
    bench::unitsIs(state, batchSize);
}
#endif

// Runs while static objects are set up, so the benchmarks are registered before main starts them;
// the value itself carries nothing. Names are joined from parts, for example
// attrlog/gpoCreation/decode/kiv, and each enum value is passed on as the function's second
// argument.
int const registered = [] {
    for (auto [r, name] : {std::pair{Record::boolChange, "bool"}, std::pair{Record::gpoCreation, "gpoCreation"}}) {
        std::string const base = std::string("attrlog/") + name;
        bench::measured(benchmark::RegisterBenchmark((base + "/encode/kiv").c_str(), kivEncode, r));
        bench::measured(benchmark::RegisterBenchmark((base + "/encode/floor").c_str(), floorEncode, r));
        bench::measured(benchmark::RegisterBenchmark((base + "/decode/kiv").c_str(), kivDecode, r));
        bench::measured(benchmark::RegisterBenchmark((base + "/decode/floor").c_str(), floorDecode, r));
#ifdef HWSB820_BENCH_PROTOBUF
        bench::measured(benchmark::RegisterBenchmark((base + "/encode/protobuf").c_str(), protoEncode, r));
        bench::measured(benchmark::RegisterBenchmark((base + "/decode/protobuf").c_str(), protoDecode, r));
#endif
    }
    for (auto [b, name] : {std::pair{Batch::encode, "encode"}, std::pair{Batch::decode, "decode"},
                           std::pair{Batch::pair, "pair"}}) {
        std::string const base = std::string("attrlog/batch/") + name;
        bench::measured(benchmark::RegisterBenchmark((base + "/kiv").c_str(), kivBatch, b));
        bench::measured(benchmark::RegisterBenchmark((base + "/floor").c_str(), floorBatch, b));
#ifdef HWSB820_BENCH_PROTOBUF
        bench::measured(benchmark::RegisterBenchmark((base + "/protobuf").c_str(), protoBatch, b));
#endif
    }
    return 0;
}();

} // namespace
