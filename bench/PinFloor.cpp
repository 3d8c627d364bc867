#include "PinFloor.h"

namespace bench {
namespace {

constexpr std::uint8_t outputValueBit = 0x40;
constexpr std::uint8_t inputStateBit = 0x80;

class BytePinFloor : public PinFloor {
public:
    explicit BytePinFloor(std::uint8_t volatile* byte) : byte_(byte) {}
    void doSet() override { *byte_ = std::uint8_t(*byte_ & ~outputValueBit); }
    void doClear() override { *byte_ = std::uint8_t(*byte_ | outputValueBit); }
    void doRead() override { lastReadStateIs((*byte_ & inputStateBit) != 0); }

private:
    std::uint8_t volatile* byte_;
};

} // namespace

PinFloor::~PinFloor() = default;

void PinFloor::lastReadStateIs(bool state) {
    if (state != state_) state_ = state;
}

std::unique_ptr<PinFloor> pinFloor(std::uint8_t volatile* byte) { return std::make_unique<BytePinFloor>(byte); }

} // namespace bench
