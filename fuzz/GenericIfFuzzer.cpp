// Generic-interface requests, decoded from the input, against a full
// configuration whose GPOs have their drivers on a memory window: any
// target (the configuration, its window, GPOs, drivers, LED blocks, sensors,
// fan controller and fan), as a constant interface or not; any attribute id
// (one of the type's, or any number); any operation code; keys and values
// of every shape: null, builtins, enumerations with any number, values read
// from any text by any registered type, references to any target, and
// argument lists of any length and nesting; and walks over collections.
// Checked after every request:
//   - only Kiv exceptions are raised (anything else ends the run);
//   - a refused request changes nothing: the configuration's generic dump
//     and every byte of the window are as they were;
//   - no crash, undefined behaviour or leak (the sanitizers); memory under
//     the bound the run gives.
// Input: up to 16 requests, a few bytes each; missing bytes read as 0.
#include "support/Sb820Sim.h"

#include <HwSb820>

#include <Environment/Cooling/FanConfig.h>
#include <Hardware/FanController/ControllerConfig.h>
#include <Kiv/Builtin.h>
#include <Kiv/Exception.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Kiv::GenericIf;
using Kiv::Ptr;
using Op = GenericIf::AttributeOp;

[[noreturn]] void failed(char const* what, int line) {
    std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}
#define check(ok) ((ok) ? void() : failed(#ok, __LINE__))

class Bytes {
public:
    Bytes(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
        return v;
    }
    std::string text() {
        std::string t;
        for (unsigned n = u8() % 48; n > 0 && !empty(); --n) t += static_cast<char>(u8());
        return t;
    }
private:
    std::uint8_t const* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

char const* const valueTypes[] = {
    "Hardware::Sb820::Direction", "Hardware::Sb820::Polarity", "Hardware::Sb820::OperationalMode",
    "Hardware::Sb820::Sb820TempInput", "Hardware::Sb820::LedOffset", "Hardware::Sb820::Sb820Gpo",
    "Hardware::Sb820::Sb820Config", "Hardware::Sb820::LedBlock", "Hardware::Sb820::Sb820TempSensor",
    "Hardware::Sb820::FanController", "Hardware::Sb820::Sb820GpoImpl", "Fru::Ham", "Fru::PciHam",
    "Hardware::SensorId", "Inventory::PciAddress", "Inventory::PciId", "Hardware::FanController::FanId",
};
Op::OpId const ops[] = {Op::read, Op::count, Op::modifications, Op::contains, Op::write,
                        Op::del,  Op::equal, Op::notEqual,      Op::isDefault};

// The configuration and everything in it, on a memory window.
struct Chip {
    TestSupport::Sb820Sim sim = TestSupport::Sb820SimBuilder()
                                    .gpo("slotReset", output, activeLo, 3)
                                    .gpo("fanBoost", output, activeHi, 5)
                                    .gpo("cardPresent", input, activeLo, 8)
                                    .gpo("overTemp", input, activeHi, 9)
                                    .build();
    std::vector<Ptr<Kiv::PtrInterface>> targets;

    Chip() {
        Sb820Config& c = *sim.config();
        c.ledBlockIs("power", 0x40, 0x41, nullptr);
        c.tempSensorIs(Hardware::SensorId(0), Hardware::SensorId(10), nullptr, nullptr, tempInt);
        Ptr<FanController> fans = c.fanControllerIs("fans");
        fans->hamIs(sim.window());
        fans->fanConfigIs("cpu", Hardware::FanController::FanId(1), Hardware::FanController::FanConfigGroupId(2),
                          25000, 2, nullptr, nullptr);
        targets = {sim.config(), sim.window(), c.ledBlock("power"), c.tempSensor(tempInt), fans,
                   fans->fanConfig(Hardware::FanController::FanId(1))};
        for (auto i = c.gpoIterConst(); i.ptr(); ++i) {
            targets.emplace_back(const_cast<Sb820Gpo*>(i.ptr()));
            targets.push_back(i->impl());
        }
    }
    std::string state() const {
        std::ostringstream text;
        genericDump(text, sim.config().ptr(), GenericDumpOptions::comparable());
        for (std::uint32_t b = 0; b < sim.chip().bytes(); ++b) text << static_cast<char>(sim.chip().byte(b));
        return text.str();
    }
};

Ptr<GenericIf> targetIf(Chip const& chip, std::uint8_t pick) {
    Kiv::PtrInterface* object = chip.targets[pick % chip.targets.size()].ptr();
    return Kiv::KivType::genericIf(object, (pick & 0x80) != 0);
}

Ptr<GenericIf> valueMade(Chip const& chip, Bytes& in, int depth);

// A value of any shape; one its type refuses to make (an enumeration number
// out of range, a text it cannot read) is no value: null.
Ptr<GenericIf> valueOf(Chip const& chip, Bytes& in, int depth) {
    try {
        return valueMade(chip, in, depth);
    } catch (Kiv::Exception const&) {
        return nullptr;
    }
}

Ptr<GenericIf> valueMade(Chip const& chip, Bytes& in, int depth) {
    switch (in.u8() % 10) {
    case 0: return nullptr;
    case 1: {
        unsigned int const v = in.u32();
        return Kiv::Builtin<unsigned int>::_fwkType()->genericIf(&v, in.u8() & 1);
    }
    case 2: {
        bool const v = in.u8() & 1;
        return Kiv::Builtin<bool>::_fwkType()->genericIf(&v, false);
    }
    case 3: {
        Kiv::Name const v(in.text());
        return Kiv::Builtin<Kiv::Name>::_fwkType()->genericIf(&v, false);
    }
    case 4: {
        Kiv::String8 const v(in.text());
        return Kiv::Builtin<Kiv::String8>::_fwkType()->genericIf(&v, false);
    }
    case 5: {
        // An enumeration holding any number, valid or not.
        char const* type = valueTypes[in.u8() % 4];
        unsigned int const v = in.u32();
        return Kiv::KivType::named(type)->genericIf(&v, false);
    }
    case 6: {
        Kiv::KivType* type = Kiv::KivType::named(valueTypes[in.u8() % std::size(valueTypes)]);
        std::string const text = in.text();
        return type ? type->genericIfFromText(Kiv::String8(text), in.u8() & 1) : nullptr;
    }
    case 7: return targetIf(chip, in.u8());
    case 8: {
        GenericIf::List list;
        for (unsigned n = depth < 3 ? in.u8() % 7 : 0; n > 0; --n) list.queue.push_back(valueOf(chip, in, depth + 1));
        return GenericIf::List_::make(list, in.u8() & 1);
    }
    default: {
        void* const v = nullptr;
        return Kiv::Builtin<void*>::_fwkType()->genericIf(&v, false);
    }
    }
}

// A walk over a collection attribute, ended as the protocol asks.
void walked(GenericIf& gi, Kiv::AttributeId id, bool byKey, Ptr<GenericIf const> const& key) {
    GenericIf::AttributeIteratorConst it = byKey ? gi.attributeIteratorKeyConst(id, key) : gi.attributeIteratorConst(id);
    try {
        for (int steps = 0; gi.attributeIterator_nonNull(it) && steps < 64; ++steps) {
            (void)gi.attributeIterator_iterKey(it);
            (void)gi.attributeIterator_iterObj(it);
            gi.attributeIterator_iterInc(it);
        }
    } catch (...) {
        gi.attributeIterator_iterDel(it);
        throw;
    }
    gi.attributeIterator_iterDel(it);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    Chip chip;
    // Every run starts from the same chip, and a refused request leaves the
    // state it was checked against: the state is taken again only after a
    // request that went through (most fuzzed requests are refused).
    static std::string const fresh = chip.state();
    std::string before = fresh;
    bool known = true;
    Bytes in(data, size);
    for (int request = 0; request < 16 && !in.empty(); ++request) {
        Ptr<GenericIf> gi = targetIf(chip, in.u8());
        check(gi);
        std::uint8_t const pick = in.u8();
        Kiv::AttributeId id = in.u32();
        if (pick < 0xF0) {
            auto const& attrs = gi->valueType()->attributes();
            if (!attrs.empty()) id = attrs[pick % attrs.size()]->id();
        }
        std::uint8_t const opPick = in.u8();
        std::uint32_t const op = opPick < 0xF0 ? ops[opPick % std::size(ops)] : in.u32();
        Ptr<GenericIf> key = valueOf(chip, in, 0);
        Ptr<GenericIf> value = valueOf(chip, in, 0);
        if (!known) before = chip.state();
        known = false;
        try {
            if (opPick == 0xEF)
                walked(*gi, id, (pick & 1) != 0, key);
            else
                (void)gi->attributeOp({id, static_cast<Op::OpId>(op)}, key, value);
        } catch (Kiv::Exception const&) {
            check(chip.state() == before);
            known = true;
        }
    }
    return 0;
}
