// Feeds arbitrary bytes to the library's value readers: the enumerations'
// sequenceToValue and LedOffset's reading constructor, and checks what can
// fail:
//   - the only refusal is Kiv::RangeException (anything else ends the run);
//   - an enumeration reader is the string token reader followed by the
//     lookup by text: it accepts exactly when the token is an enumerator's
//     text, stops where the token reader stops, refuses an unknown token
//     with the type's short name, and a token refusal with the token
//     reader's own message; what it returns prints (plain and quoted) and
//     reads back to itself, consuming exactly the printed text;
//   - LedOffset values are all equal, so its reader is checked on the text
//     it consumes: without blanks it is the one generic value form, read
//     again it consumes exactly itself, the canonical form reads and
//     consumes exactly itself, and a refusal is one of the documented ones.
//
// Input: the first byte picks the reader, the rest is the text.
#include <HwSb820>

#include <Kiv/Exception.h>
#include <Kiv/String8.h>
#include <Kiv/TextForms.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace Hardware::Sb820;
using Pos = Kiv::String8::IteratorConst;

void check(bool ok) {
    if (!ok) std::abort();
}

bool startsWith(std::string const& s, char const* prefix) { return s.rfind(prefix, 0) == 0; }

// Reads a value at pos; a RangeException's message on refusal, anything
// else ends the run (it escapes to libFuzzer, which reports it).
template <class Read>
std::optional<std::string> refusalOf(Read&& read) {
    try {
        read();
    } catch (Kiv::RangeException const& e) {
        return e.message().str();
    }
    return std::nullopt;
}

template <class Enum, std::size_t N>
void readEnum(Kiv::String8 const& text, char const* shortName, std::array<char const*, N> const& names) {
    // What the token reader alone makes of the text.
    Pos tokenEnd = text.begin();
    Kiv::String8 token;
    std::optional<std::string> tokenRefusal =
        refusalOf([&] { token = Kiv::sequenceToValue<Kiv::String8>(tokenEnd, text.end()); });
    check(tokenEnd.index() <= text.size());

    Pos pos = text.begin();
    Enum e{};
    std::optional<std::string> refusal = refusalOf([&] { e = sequenceToValue(pos, text.end(), static_cast<Enum*>(nullptr)); });
    check(pos.index() == tokenEnd.index());
    if (tokenRefusal) {
        check(refusal == tokenRefusal);
        return;
    }
    std::size_t known = N;
    for (std::size_t i = 0; i < N; ++i)
        if (token.str() == names[i]) known = i;
    if (known == N) {
        check(refusal == std::string(shortName));
        return;
    }
    check(!refusal && static_cast<std::size_t>(e) == known);
    check(stringValue(e).str() == names[known]);
    // Both printed forms read back to the value and are consumed whole.
    for (Kiv::String8 const& printed : {stringValue(e), valueToStrep(e)}) {
        Pos p = printed.begin();
        check(sequenceToValue(p, printed.end(), static_cast<Enum*>(nullptr)) == e);
        check(p == printed.end());
    }
    // So is the text it consumed.
    Kiv::String8 consumed(text.str().substr(0, pos.index()));
    Pos p = consumed.begin();
    check(sequenceToValue(p, consumed.end(), static_cast<Enum*>(nullptr)) == e);
    check(p == consumed.end());
}

std::string withoutBlanks(std::string const& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

void readLedOffset(Kiv::String8 const& text) {
    static std::string const form = "Value('Hardware::Sb820::LedOffset',**{})";
    // The canonical text, with and without blanks, reads and is consumed whole.
    static bool const canonicalReads = [] {
        for (Kiv::String8 const& t : {Kiv::String8(form + " "), Kiv::String8("Value ( 'Hardware::Sb820::LedOffset' , ** { } ) ")}) {
            Pos p = t.begin();
            LedOffset v(p, t.end());
            check(v == LedOffset() && !(v != LedOffset()));
            check(p == t.end());
        }
        return true;
    }();
    check(canonicalReads);

    Pos pos = text.begin();
    std::optional<std::string> refusal = refusalOf([&] { LedOffset value(pos, text.end()); });
    check(pos.index() <= text.size());
    if (refusal) {
        check(startsWith(*refusal, "expected ") || *refusal == "premature end of value type LedOffset" ||
              startsWith(*refusal, "LedOffset has no such attribute: ") || startsWith(*refusal, "unterminated text") ||
              startsWith(*refusal, "premature end of text"));
        return;
    }
    std::string consumed = text.str().substr(0, pos.index());
    check(withoutBlanks(consumed) == form);
    Kiv::String8 again(consumed);
    Pos p = again.begin();
    LedOffset value(p, again.end());
    check(p == again.end());
    check(valueToStrep(value).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    Kiv::String8 text(reinterpret_cast<char const*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: readEnum<Direction>(text, "Direction", std::array{"input", "output"}); break;
    case 1: readEnum<Polarity>(text, "Polarity", std::array{"activeLo", "activeHi"}); break;
    case 2: readEnum<OperationalMode>(text, "OperationalMode", std::array{"normalMode", "diagsMode"}); break;
    case 3:
        readEnum<Sb820TempInput>(text, "Sb820TempInput", std::array{"tempInt", "temp0", "temp1", "temp2", "temp3"});
        break;
    default: readLedOffset(text); break;
    }
    return 0;
}
