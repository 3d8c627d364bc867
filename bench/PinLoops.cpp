#include "PinLoops.h"

namespace bench {
namespace {

constexpr std::uint8_t outputValueBit = 0x40;
constexpr std::uint8_t inputStateBit = 0x80;

} // namespace

void driverSets(Fru::GpoImpl& driver, std::uint64_t n) {
    while (n--) driver.doSet();
}
void driverClears(Fru::GpoImpl& driver, std::uint64_t n) {
    while (n--) driver.doClear();
}
void driverReads(Fru::GpoImpl& driver, std::uint64_t n) {
    while (n--) driver.doRead();
}

void floorSets(ByteAccess& byte, std::uint64_t n) {
    while (n--) {
        std::uint8_t v = 0;
        byte.read8(0, v);
        byte.write8(0, std::uint8_t(v & ~outputValueBit));
    }
}
void floorClears(ByteAccess& byte, std::uint64_t n) {
    while (n--) {
        std::uint8_t v = 0;
        byte.read8(0, v);
        byte.write8(0, std::uint8_t(v | outputValueBit));
    }
}
bool floorReads(ByteAccess const& byte, std::uint64_t n) {
    bool last = false;
    while (n--) {
        std::uint8_t v = 0;
        byte.read8(0, v);
        bool const now = (v & inputStateBit) != 0;
        if (now != last) last = now;
    }
    return last;
}

void floorReadsReported(ByteAccess const& byte, StateReport& report, std::uint64_t n) {
    while (n--) {
        std::uint8_t v = 0;
        byte.read8(0, v);
        report.lastReadStateIs((v & inputStateBit) != 0);
    }
}

void directSets(std::uint8_t volatile* byte, std::uint64_t n) {
    while (n--) *byte = std::uint8_t(*byte & ~outputValueBit);
}

} // namespace bench
