// Feeds arbitrary bytes to the library's value readers: the enumerations'
// sequenceToValue and LedOffset's reading constructor. A reader may refuse a
// text only with a Kiv::Exception; the position never leaves [begin, end];
// an enumeration it returns is one of the enumerators, and the text of that
// enumerator reads back to it.
//
// Input: the first byte picks the reader, the rest is the text.
#include <HwSb820>

#include <Kiv/Exception.h>
#include <Kiv/String8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace Hardware::Sb820;

void check(bool ok) {
    if (!ok) std::abort();
}

template <class Enum>
void readEnum(Kiv::String8 const& text, unsigned int last) {
    Kiv::String8::IteratorConst pos = text.begin();
    try {
        Enum e = sequenceToValue(pos, text.end(), static_cast<Enum*>(nullptr));
        check(static_cast<unsigned int>(e) <= last);
        Kiv::String8 again = stringValue(e);
        Kiv::String8::IteratorConst p = again.begin();
        check(sequenceToValue(p, again.end(), static_cast<Enum*>(nullptr)) == e);
    } catch (Kiv::Exception const&) {
        // A refusal is a fine answer to arbitrary bytes.
    }
    check(pos.index() <= text.size());
}

void readLedOffset(Kiv::String8 const& text) {
    Kiv::String8::IteratorConst pos = text.begin();
    try {
        LedOffset value(pos, text.end());
        check(value == LedOffset());
    } catch (Kiv::Exception const&) {
    }
    check(pos.index() <= text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    Kiv::String8 text(reinterpret_cast<char const*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: readEnum<Direction>(text, 1); break;
    case 1: readEnum<Polarity>(text, 1); break;
    case 2: readEnum<OperationalMode>(text, 1); break;
    case 3: readEnum<Sb820TempInput>(text, 4); break;
    default: readLedOffset(text); break;
    }
    return 0;
}
