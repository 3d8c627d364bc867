/*
 * Output and escaping of text. printableText makes a text fit for messages by passing its control
 * characters to controlCharacterEscaped, which also serves the quoted form in valueToStrep.
 */
#include <Kiv/String8.h>

#include <functional>
#include <ostream>

namespace Kiv {

std::ostream& operator<<(std::ostream& os, String8 const& s) { return os.write(s.charPtr(), static_cast<std::streamsize>(s.size())); }

void controlCharacterEscaped(std::string& out, char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    static constexpr char digits[] = "0123456789abcdef";
    // A negative char would give a negative index into digits. Byte 0x1b splits into 1 and 11,
    // giving \x1b.
    auto const b = static_cast<unsigned char>(c);
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

String8 printableText(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && !isControlCharacter(text[first])) ++first;
    // Nothing to escape, so the text is copied in one go.
    if (first == text.size()) return String8(text.data(), text.size());
    std::string out(text.substr(0, first));
    for (char c : text.substr(first)) {
        if (isControlCharacter(c))
            controlCharacterEscaped(out, c);
        else
            out += c;
    }
    return String8(std::move(out));
}

} // namespace Kiv
