// A replica configuration on the receiving end of an in-process pair, for
// tests that write a peer's records by hand: the configuration "chip" with a
// window, its state adapter bound under configId on b's side and the window
// known under windowId, as a replica holds them after the first records.
//
//   Receiver r;
//   r.gpoCreation("g1", 0x31);
//   r.p.deliver();
//   EXPECT_TRUE(r.config->gpo("g1"));
#pragma once

#include "LogPair.h"

#include <HwSb820>

#include <Fru/PciHam.h>
#include <Kiv/KivNboAttrLogSa.h>

#include <sstream>
#include <string>
#include <string_view>

namespace Sb820Test {

using namespace Hardware::Sb820;

inline constexpr Kiv::EntityId configId = 0x1d;
inline constexpr Kiv::EntityId windowId = 0x21;

// The generic dump without object ids, members by key.
inline std::string dumpOf(Kiv::PtrInterface const* object) {
    std::ostringstream text;
    genericDump(text, object, GenericDumpOptions::comparable());
    return text.str();
}

// A replica configuration with a window, its adapter bound under configId
// on b's side of a pair, as a replica holds it after the first records.
struct Receiver {
    LogPair p;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> window;
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa;

    Receiver() {
        Kiv::Kiv_BitSet bits;
        bits.set(26, true);
        window = config->hamIs("sb820", 0, 4096, "/no/such/resource0", "sb820", "/no/such/dir",
                               Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
        sa = config->kivNboAttrLogSaIs(bits, 1, p.outB(), nullptr);
        sa->doEntityIdIs(configId, p.demux, true);
        p.entityIs(window.ptr(), windowId);
    }
    using Token = Kiv::Connection::Out::TransactToken;

    void record(std::int32_t attr, bool firstFlag, auto payload, std::uint32_t second = 0) {
        Kiv::NboAttrLog::Out& out = *p.outA();
        out.nextHeaderIs({configId, attr, firstFlag, 0, second, false});
        out << Token::open;
        payload(out);
        out << Token::close;
    }
    // The name's count and bytes written raw: a writer refuses a string
    // over the limit, a hostile peer does not.
    void gpoCreation(std::string_view name, Kiv::EntityId child, unsigned offset = 5, Kiv::EntityId ham = windowId) {
        record(259, true, [&](auto& out) {
            out.u32Is(static_cast<std::uint32_t>(name.size()));
            out.bytesIs(name.data(), name.size());
            out << 1 << static_cast<unsigned long long>(ham) << offset << 0 << child;
        }, 151);
    }
    void ledCreation(char const* name, Kiv::EntityId child) {
        record(260, true, [&](auto& out) { out << Kiv::String8(name) << 1u << 2u << 0ull << child; }, 151);
    }
    // A transaction marker: type 0 begin, 2 commit.
    void marker(Kiv::AttributeId attr, unsigned type) {
        record(137, false, [&](auto& out) { out << static_cast<int>(attr) << type << 0u; });
    }
    bool closed() const { return p.b->isClosed(); }
    Kiv::Connection::In& in() const { return *p.inB(); }
};

} // namespace Sb820Test
