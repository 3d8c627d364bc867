/*
 * Repeats one hook or one raw access n times per call, testing n before each pass, so that 0 does
 * nothing.
 */
#include "PinLoops.h"

#include "gpo/Sb820PinRegister.h"

namespace bench {
namespace {

constexpr std::uint8_t outputValueBit = Hardware::Sb820::Sb820PinRegister::outputValue;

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

void floorSets(PinFloor& floor, std::uint64_t n) {
    while (n--) floor.doSet();
}
void floorClears(PinFloor& floor, std::uint64_t n) {
    while (n--) floor.doClear();
}
void floorReads(PinFloor& floor, std::uint64_t n) {
    while (n--) floor.doRead();
}

// Volatile keeps every read and write; without it the compiler could fold the passes into one,
// since clearing a cleared bit changes nothing.
void directSets(std::uint8_t volatile* byte, std::uint64_t n) {
    while (n--) *byte = std::uint8_t(*byte & ~outputValueBit);
}

} // namespace bench
