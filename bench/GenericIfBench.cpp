// The generic interface: a reflective read and write by attribute id, and
// the forwarding of one change to generic observers.
//
//   gi/read/offset          Sb820Gpo offset through its generic interface:
//                           attributeOp(388, code 0), the result wrapped in
//                           a value generic interface; against
//   gi/read/direct          the direct call gpo->offset(), and
//   gi/read/protobuf/number protobuf's reflection on a message with the same
//                           field: FindFieldByNumber + GetUInt32, and
//   gi/read/protobuf/cached GetUInt32 with the field descriptor cached
//                           (built only when libprotobuf is found).
//                           Target: faster than the by-number read.
//   gi/write/opMode         Sb820Config opMode written by id (code 0x80)
//                           with a prepared value interface, against
//   gi/write/direct         opModeIs.
//   gi/forward/N            one opModeIs forwarded to N generic observers
//                           of one interface, against
//   gi/typed/N              the same change to N typed observers.
#include "RatioTable.h"

#include <HwSb820>

#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <benchmark/benchmark.h>

#ifdef HWSB820_BENCH_PROTOBUF
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::GenericIf;
using Kiv::Ptr;
using Op = Kiv::GenericIf::AttributeOp;

struct GenericCounter : GenericIf::NotifieeConst {
    std::uint64_t calls = 0;
    void onAttribute(Kiv::AttributeId) override { ++calls; }
};
struct TypedCounter : Sb820Config::NotifieeConst {
    std::uint64_t calls = 0;
    void onOpMode() override { ++calls; }
};

void readOffset(benchmark::State& state) {
    Ptr<Sb820Gpo> gpo(new Sb820Gpo("fan0", output, nullptr, 5, activeLo));
    Ptr<GenericIf> gi = Kiv::KivType::genericIf(gpo.ptr(), false);
    for (auto _ : state) benchmark::DoNotOptimize(gi->attributeOp({Sb820Gpo::AttrId::offset, Op::read}, nullptr, nullptr));
    bench::unitsIs(state, 1);
}
void readDirect(benchmark::State& state) {
    Ptr<Sb820Gpo> gpo(new Sb820Gpo("fan0", output, nullptr, 5, activeLo));
    Sb820Gpo* g = gpo.ptr();
    for (auto _ : state) {
        benchmark::DoNotOptimize(g);
        benchmark::DoNotOptimize(g->offset());
    }
    bench::unitsIs(state, 1);
}

void writeOpMode(benchmark::State& state) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Ptr<GenericIf> gi = Kiv::KivType::genericIf(config.ptr(), false);
    Kiv::KivType* modeType = _fwkType_OperationalMode();
    OperationalMode const modes[] = {diagsMode, normalMode};
    Ptr<GenericIf> values[] = {modeType->genericIf(&modes[0], false), modeType->genericIf(&modes[1], false)};
    unsigned i = 0;
    for (auto _ : state) gi->attributeOp({Sb820Config::AttrId::opMode, Op::write}, nullptr, values[i++ & 1]);
    bench::unitsIs(state, 1);
}
void writeDirect(benchmark::State& state) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    unsigned i = 0;
    for (auto _ : state) config->opModeIs((i++ & 1) ? normalMode : diagsMode);
    bench::unitsIs(state, 1);
}

void forwarded(benchmark::State& state, std::size_t n) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Ptr<GenericIf> gi = Kiv::KivType::genericIf(config.ptr(), false);
    std::vector<Ptr<GenericCounter>> observers;
    for (std::size_t k = 0; k < n; ++k) {
        Ptr<GenericCounter> o(new GenericCounter);
        o->isRegisteredNotifieeIs(true);
        o->notifierIs(Ptr<Kiv::PtrInterface const>(gi.ptr()));
        observers.push_back(o);
    }
    unsigned i = 0;
    for (auto _ : state) config->opModeIs((i++ & 1) ? normalMode : diagsMode);
    bench::unitsIs(state, 1);
}
void typed(benchmark::State& state, std::size_t n) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    std::vector<Ptr<TypedCounter>> observers;
    for (std::size_t k = 0; k < n; ++k) {
        Ptr<TypedCounter> o(new TypedCounter);
        o->isRegisteredNotifieeIs(true);
        o->notifierIs(config);
        observers.push_back(o);
    }
    unsigned i = 0;
    for (auto _ : state) config->opModeIs((i++ & 1) ? normalMode : diagsMode);
    bench::unitsIs(state, 1);
}

#ifdef HWSB820_BENCH_PROTOBUF
// A message with the same field as the GPO's offset, made at run time:
// message Gpo { uint32 offset = 1; }.
struct ProtoGpo {
    google::protobuf::DescriptorPool pool;
    google::protobuf::DynamicMessageFactory factory{&pool};
    google::protobuf::Descriptor const* descriptor = nullptr;
    std::unique_ptr<google::protobuf::Message> message;
    ProtoGpo() {
        google::protobuf::FileDescriptorProto file;
        file.set_name("gpo.proto");
        file.set_syntax("proto3");
        google::protobuf::DescriptorProto* m = file.add_message_type();
        m->set_name("Gpo");
        google::protobuf::FieldDescriptorProto* f = m->add_field();
        f->set_name("offset");
        f->set_number(1);
        f->set_type(google::protobuf::FieldDescriptorProto::TYPE_UINT32);
        f->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
        descriptor = pool.BuildFile(file)->message_type(0);
        message.reset(factory.GetPrototype(descriptor)->New());
        message->GetReflection()->SetUInt32(message.get(), descriptor->FindFieldByNumber(1), 5);
    }
};

void protobufByNumber(benchmark::State& state) {
    ProtoGpo p;
    google::protobuf::Message const& m = *p.message;
    for (auto _ : state) {
        google::protobuf::Descriptor const* d = m.GetDescriptor();
        benchmark::DoNotOptimize(m.GetReflection()->GetUInt32(m, d->FindFieldByNumber(1)));
    }
    bench::unitsIs(state, 1);
}
void protobufCached(benchmark::State& state) {
    ProtoGpo p;
    google::protobuf::Message const& m = *p.message;
    google::protobuf::FieldDescriptor const* field = p.descriptor->FindFieldByNumber(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(field);
        benchmark::DoNotOptimize(m.GetReflection()->GetUInt32(m, field));
    }
    bench::unitsIs(state, 1);
}
#endif

int registered = [] {
    bench::measured(benchmark::RegisterBenchmark("gi/read/offset", readOffset));
    bench::measured(benchmark::RegisterBenchmark("gi/read/direct", readDirect));
#ifdef HWSB820_BENCH_PROTOBUF
    bench::measured(benchmark::RegisterBenchmark("gi/read/protobuf/number", protobufByNumber));
    bench::measured(benchmark::RegisterBenchmark("gi/read/protobuf/cached", protobufCached));
#endif
    bench::measured(benchmark::RegisterBenchmark("gi/write/opMode", writeOpMode));
    bench::measured(benchmark::RegisterBenchmark("gi/write/direct", writeDirect));
    for (std::size_t n : {1, 8}) {
        bench::measured(benchmark::RegisterBenchmark(("gi/forward/" + std::to_string(n)).c_str(), forwarded, n));
        bench::measured(benchmark::RegisterBenchmark(("gi/typed/" + std::to_string(n)).c_str(), typed, n));
    }
    return 0;
}();

} // namespace
