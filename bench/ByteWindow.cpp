/*
 * Gives bounds-checked byte reads and writes on a volatile array behind the ByteAccess interface,
 * and holds the last state reported. byteWindow passes ownership of the window, not of the array,
 * which must outlive it.
 */
#include "ByteWindow.h"

#include <stdexcept>

namespace bench {

ByteAccess::~ByteAccess() = default;

StateReport::~StateReport() = default;
void StateReport::lastReadStateIs(bool state) {
    if (state != state_) state_ = state;
}

namespace {

class ByteWindow final : public ByteAccess {
public:
    ByteWindow(std::uint8_t volatile* bytes, std::uint32_t size) : bytes_(bytes), size_(size) {}
    void read8(std::uint32_t offset, std::uint8_t& value) const override {
        // Offsets are unsigned, so one comparison is enough: with size 256, 255 passes and 256
        // throws before memory is touched.
        if (offset >= size_) [[unlikely]]
            throw std::out_of_range("read8 outside the window");
        value = bytes_[offset];
    }
    void write8(std::uint32_t offset, std::uint8_t value) override {
        if (offset >= size_) [[unlikely]]
            throw std::out_of_range("write8 outside the window");
        bytes_[offset] = value;
    }

private:
    std::uint8_t volatile* bytes_;
    std::uint32_t size_;
};

} // namespace

std::unique_ptr<ByteAccess> byteWindow(std::uint8_t volatile* bytes, std::uint32_t size) {
    return std::make_unique<ByteWindow>(bytes, size);
}

} // namespace bench
