/*
 * Performs each pin operation straight on a volatile byte behind the PinFloor interface, with
 * reads passing through lastReadStateIs into the stored state.
 */
#include "PinFloor.h"

#include "gpo/Sb820PinRegister.h"

namespace bench {
namespace {

constexpr std::uint8_t outputValueBit = Hardware::Sb820::Sb820PinRegister::outputValue;
constexpr std::uint8_t inputStateBit = Hardware::Sb820::Sb820PinRegister::inputState;

class BytePinFloor : public PinFloor {
public:
    explicit BytePinFloor(std::uint8_t volatile* byte) : byte_(byte) {}
    // Writes the other seven bits back as read; the cast narrows the int that the operators yield.
    void doSet() override { *byte_ = std::uint8_t(*byte_ & ~outputValueBit); }
    void doClear() override { *byte_ = std::uint8_t(*byte_ | outputValueBit); }
    void doRead() override { lastReadStateIs((*byte_ & inputStateBit) != 0); }

private:
    // Not owned, so it must outlive this object.
    std::uint8_t volatile* byte_;
};

} // namespace

PinFloor::~PinFloor() = default;

void PinFloor::lastReadStateIs(bool state) {
    if (state != state_) state_ = state;
}

std::unique_ptr<PinFloor> pinFloor(std::uint8_t volatile* byte) { return std::make_unique<BytePinFloor>(byte); }

} // namespace bench
