// Pin driver: Sb820GpoImpl::doSet, doClear and doRead, called as the FRU
// layer calls them (virtually, through Fru::GpoImpl), on a configuration's
// window served from memory (Fru::MemoryHamImpl) or from a mapped file
// (Fru::FileHamImpl on a temporary file).
//
// Baselines on the same pin byte:
//   floor   one virtual call doing the hook's work directly (PinFloor.h):
//           the volatile read-modify-write for doSet and doClear, the
//           volatile read reported through a virtual call for doRead;
//   direct  the read-modify-write as two volatile accesses, no call.
// The loops that make the calls are in the baselines library, as the FRU
// layer's calls are in a library of their own (PinLoops.h).
// Tracing variants of doSet:
//   traced    facility Sb820Hw at level 9 with a sink installed that does
//             nothing: the line is composed and handed over, and nobody
//             listens;
//   coverage  the facility off, Kiv::coverageStream_ set to a stream that
//             discards what it is given.
// Every benchmark checks the pin byte (or the last read state) after its
// loop, so a loop that did not reach the register fails instead of timing.
#include "PinFloor.h"
#include "PinLoops.h"
#include "RatioTable.h"

#include <HwSb820>
#include "gpo/Sb820PinRegister.h"

#include <Fru/FileHamImpl.h>
#include <Fru/MemoryHamImpl.h>
#include <Kiv/Trace.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include <unistd.h>

namespace {

using namespace Hardware::Sb820;

enum class Window { memory, file };
enum class Tracing { off, traced, coverage };

constexpr std::uint32_t windowSize = 4096;
constexpr unsigned int outputOffset = 5;   // activeLo output, byte 0x105
constexpr unsigned int inputOffset = 6;    // activeHi input, byte 0x106
constexpr std::uint8_t outputValueBit = Sb820PinRegister::outputValue;

// A chip window from a configuration, its GPOs and their drivers.
class PinRig {
public:
    explicit PinRig(Window window) {
        std::string filename;
        if (window == Window::memory) {
            impl_ = Kiv::Ptr<Fru::HamImpl>(new Fru::MemoryHamImpl("sb820", windowSize));
        } else {
            char path[] = "/tmp/hwsb820-bench-XXXXXX";
            int fd = ::mkstemp(path);
            if (fd < 0 || ::ftruncate(fd, windowSize) != 0) throw std::runtime_error("cannot make the window file");
            ::close(fd);
            path_ = filename = path;
            impl_ = Kiv::Ptr<Fru::HamImpl>(new Fru::FileHamImpl("sb820", path_, windowSize));
        }
        config_ = sb820ConfigFactory("sb820");
        Kiv::Ptr<Fru::PciHam> ham = config_->hamIs("sb820", 0, windowSize, filename, "sb820", "",
                                                   Inventory::PciAddress(0, 0x14, 0, 0), Inventory::PciId(0x1002, 0x4385),
                                                   false);
        ham->hamImplIs(impl_);
        out_ = config_->gpoIs("out", output, ham, outputOffset, activeLo);
        in_ = config_->gpoIs("in", input, ham, inputOffset, activeHi);
        out_->doMakeImpl();
        in_->doMakeImpl();
    }
    ~PinRig() {
        out_ = nullptr;
        in_ = nullptr;
        config_ = nullptr;
        impl_ = nullptr;
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    PinRig(PinRig const&) = delete;
    PinRig& operator=(PinRig const&) = delete;

    Kiv::Ptr<Fru::GpoImpl> outputDriver() const { return out_->impl(); }
    Kiv::Ptr<Fru::GpoImpl> inputDriver() const { return in_->impl(); }
    std::uint8_t volatile* byte(unsigned int gpoOffset) const { return impl_->bytes() + Sb820PinRegister::byteAt(gpoOffset); }

private:
    std::string path_;
    Kiv::Ptr<Fru::HamImpl> impl_;
    Kiv::Ptr<Sb820Config> config_;
    Kiv::Ptr<Sb820Gpo> out_;
    Kiv::Ptr<Sb820Gpo> in_;
};

// Accepts every character and keeps none.
class DiscardingBuf : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(char const*, std::streamsize n) override { return n; }
};

class TracingScope {
public:
    explicit TracingScope(Tracing t) {
        if (t == Tracing::traced) {
            Kiv::traceSinkIs([](Kiv::TraceRecord const&) {});
            Kiv::traceLevelIs("Sb820Hw", 9);
        } else if (t == Tracing::coverage) {
            Kiv::coverageStream_ = &discard_;
        }
    }
    ~TracingScope() {
        Kiv::traceLevelIs("Sb820Hw", 0);
        Kiv::traceSinkIs({});
        Kiv::coverageStream_ = nullptr;
    }
    TracingScope(TracingScope const&) = delete;
    TracingScope& operator=(TracingScope const&) = delete;

private:
    DiscardingBuf buf_;
    std::ostream discard_{&buf_};
};

enum class Op { set, clear, read };

void check(benchmark::State& state, bool ok, char const* what) {
    if (!ok) state.SkipWithError(what);
}

// The byte an activeLo output holds after doSet (bit 6 low) or doClear
// (high), starting from the other level; bit 5 stays clear (enabled).
constexpr std::uint8_t lowByte = 0x1F;
constexpr std::uint8_t highByte = 0x1F | outputValueBit;
constexpr std::uint8_t inputHighByte = 0xA0;   // input high, output off

void startingBytesIs(PinRig const& rig, Op op) {
    *rig.byte(outputOffset) = op == Op::set ? highByte : lowByte;
    *rig.byte(inputOffset) = inputHighByte;
}

// Calls per batch: the loops run in the baselines library (PinLoops.h).
constexpr std::uint64_t batch = 1000;

void driver(benchmark::State& state, Window window, Op op, Tracing tracing) {
    PinRig rig(window);
    startingBytesIs(rig, op);
    Kiv::Ptr<Fru::GpoImpl> held = op == Op::read ? rig.inputDriver() : rig.outputDriver();
    Fru::GpoImpl& d = *held;
    TracingScope scope(tracing);
    switch (op) {
    case Op::set:
        while (state.KeepRunningBatch(batch)) bench::driverSets(d, batch);
        check(state, *rig.byte(outputOffset) == lowByte, "doSet did not drive the pin low");
        break;
    case Op::clear:
        while (state.KeepRunningBatch(batch)) bench::driverClears(d, batch);
        check(state, *rig.byte(outputOffset) == highByte, "doClear did not drive the pin high");
        break;
    case Op::read:
        while (state.KeepRunningBatch(batch)) bench::driverReads(d, batch);
        check(state, d.lastReadState() && *rig.byte(inputOffset) == inputHighByte, "doRead did not read the pin");
        break;
    }
}

void floor(benchmark::State& state, Window window, Op op) {
    PinRig rig(window);
    startingBytesIs(rig, op);
    std::unique_ptr<bench::PinFloor> f = bench::pinFloor(rig.byte(op == Op::read ? inputOffset : outputOffset));
    switch (op) {
    case Op::set:
        while (state.KeepRunningBatch(batch)) bench::floorSets(*f, batch);
        check(state, *rig.byte(outputOffset) == lowByte, "the floor did not drive the pin low");
        break;
    case Op::clear:
        while (state.KeepRunningBatch(batch)) bench::floorClears(*f, batch);
        check(state, *rig.byte(outputOffset) == highByte, "the floor did not drive the pin high");
        break;
    case Op::read:
        while (state.KeepRunningBatch(batch)) bench::floorReads(*f, batch);
        check(state, f->lastReadState(), "the floor did not read the pin");
        break;
    }
}

void direct(benchmark::State& state, Window window) {
    PinRig rig(window);
    startingBytesIs(rig, Op::set);
    std::uint8_t volatile* const b = rig.byte(outputOffset);
    while (state.KeepRunningBatch(batch)) bench::directSets(b, batch);
    check(state, *b == lowByte, "the direct access did not drive the pin low");
}

char const* name(Window w) { return w == Window::memory ? "memory" : "file"; }
char const* name(Op op) { return op == Op::set ? "set" : op == Op::clear ? "clear" : "read"; }

int registered = [] {
    for (Window w : {Window::memory, Window::file}) {
        std::string const wn = name(w);
        for (Op op : {Op::set, Op::clear, Op::read}) {
            std::string const base = std::string("pin/") + name(op) + "/" + wn;
            bench::measured(benchmark::RegisterBenchmark((base + "/floor").c_str(), floor, w, op));
            bench::measured(benchmark::RegisterBenchmark((base + "/driver").c_str(), driver, w, op, Tracing::off));
        }
        std::string const set = "pin/set/" + wn;
        bench::measured(benchmark::RegisterBenchmark((set + "/direct").c_str(), direct, w));
        bench::measured(benchmark::RegisterBenchmark((set + "/traced").c_str(), driver, w, Op::set, Tracing::traced));
        bench::measured(benchmark::RegisterBenchmark((set + "/coverage").c_str(), driver, w, Op::set, Tracing::coverage));
    }
    return 0;
}();

} // namespace
