/*
 * Writes values as text and reads them back. The valueToStrep functions write, and the
 * sequenceToValue functions read from pos, leave it just after what they took, and throw a range
 * exception naming the column when the text does not fit. Their unnamed pointer parameter only
 * selects the overload by result type. Object references are written with a type word and an id;
 * reading one looks the id up among the live objects, so the type word and name serve human
 * readers only.
 */
#include <Kiv/Exception.h>
#include <Kiv/Format.h>
#include <Kiv/TextForms.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace Kiv {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// strchr also matches the terminating zero of its list, so without the first test a zero character
// would count as a delimiter.
bool isDelimiter(char c) { return c != '\0' && std::strchr("(),:{}'", c) != nullptr; }

// Positions compare by index; `more` also keeps a reader from running past
// an end that lies before its position.
bool more(TextPos const& pos, TextPos const& end) { return pos.index() < end.index(); }

void skipBlanks(TextPos& pos, TextPos const& end) {
    while (more(pos, end) && isBlank(*pos)) ++pos;
}

[[noreturn]] void refuse(char const* what, TextPos const& pos) {
    throwRangeException(format("%s at column %zu", what, pos.index()));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character an escape in a quoted text stands for, the backslash read
// and pos at the character after it: \n, \r, \t and \xNN as valueToStrep
// writes them; any other character stands for itself (\' and \\ among them).
char escapedCharacter(TextPos& pos, TextPos const& end) {
    // The caller must have checked that a character is left.
    char const c = *pos++;
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'x': {
        int const high = more(pos, end) ? hexDigit(*pos) : -1;
        // Reading ahead on a copy leaves pos at the first digit, so a refusal names that column. A
        // bad first digit also leaves low at -1. For \x1b the result is 1 * 16 + 11 = 27.
        TextPos next = pos;
        ++next;
        int const low = high >= 0 && more(next, end) ? hexDigit(*next) : -1;
        if (low < 0) refuse("expected two hex digits after \\x", pos);
        pos = next;
        ++pos;
        return static_cast<char>(high * 16 + low);
    }
    default: return c;
    }
}

} // namespace

String8 valueToStrep(unsigned long long v) { return format("%llu", v); }
String8 valueToStrep(long long v) { return format("%lld", v); }
String8 valueToStrep(bool v) { return v ? "true" : "false"; }
// 17 significant digits are enough to tell any two IEEE doubles apart, so the value can be
// recovered exactly.
String8 valueToStrep(double v) { return format("%.17g", v); }

// Quotes and backslashes get a backslash in front, so that the reader does not take them for the
// end of the text or the start of an escape: it's becomes 'it\'s'.
String8 valueToStrep(String8 const& v) {
    std::string out;
    out.reserve(v.size() + 2);
    out += '\'';
    for (char c : v.view()) {
        if (isControlCharacter(c)) {
            controlCharacterEscaped(out, c);
            continue;
        }
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    out += '\'';
    return String8(std::move(out));
}

// Moves pos past blanks even when the answer is false.
bool atEnd(TextPos& pos, TextPos const& end) {
    skipBlanks(pos, end);
    return !more(pos, end);
}

// Takes a quoted text, or a bare word that ends at a blank or delimiter. A quoted text may be
// empty; a bare one may not.
String8 sequenceToValue(TextPos& pos, TextPos const& end, String8*) {
    skipBlanks(pos, end);
    if (!more(pos, end)) refuse("premature end of text", pos);
    std::string out;
    if (*pos == '\'') {
        ++pos;
        for (;;) {
            if (!more(pos, end)) refuse("unterminated text", pos);
            char c = *pos++;
            // Tested before escapes are decoded, so a quote that comes from \' is added to the
            // text and does not end it.
            if (c == '\'') break;
            if (c == '\\') {
                if (!more(pos, end)) refuse("unterminated text", pos);
                c = escapedCharacter(pos, end);
            }
            out += c;
        }
        return String8(std::move(out));
    }
    while (more(pos, end) && !isBlank(*pos) && !isDelimiter(*pos)) out += *pos++;
    if (out.empty()) refuse("expected a text", pos);
    return String8(std::move(out));
}

unsigned long long sequenceToValue(TextPos& pos, TextPos const& end, unsigned long long*) {
    skipBlanks(pos, end);
    if (!more(pos, end) || *pos < '0' || *pos > '9') refuse("expected a number", pos);
    unsigned long long v = 0;
    while (more(pos, end) && *pos >= '0' && *pos <= '9') {
        unsigned long long digit = static_cast<unsigned long long>(*pos - '0');
        // Checks that v * 10 + digit still fits before computing it. With v at
        // 1844674407370955161, digit 5 gives exactly the 64-bit maximum and passes, while digit 6
        // lowers the limit to 1844674407370955160 and is refused.
        if (v > (~0ull - digit) / 10) refuse("number out of range", pos);
        v = v * 10 + digit;
        ++pos;
    }
    return v;
}

// A space in token matches any run of blanks, including none; other characters must match exactly.
// On a mismatch pos stays at the offending character.
void needString(TextPos& pos, TextPos const& end, char const* token) {
    for (char const* t = token; *t; ++t) {
        if (*t == ' ') {
            skipBlanks(pos, end);
            continue;
        }
        if (!more(pos, end) || *pos != *t) {
            std::string want(token);
            // Leading spaces only mean optional blanks, so the message leaves them out: " #" is
            // reported as "#".
            std::size_t first = want.find_first_not_of(' ');
            want = first == std::string::npos ? std::string() : want.substr(first);
            throwRangeException(format("expected \"%s\" at column %zu", want.c_str(), pos.index()));
        }
        ++pos;
    }
}

String8 typeName(std::type_info const& type) {
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
    // fails, the raw name is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? String8(name.get()) : String8(type.name());
}

namespace {

// The type as one word that the reader can skip: no blanks, and no
// parentheses ("(anonymous namespace)" becomes "{anonymous namespace}").
String8 typeWord(std::type_info const& type) {
    // sequenceToValueOfPtr ends the type word at the first blank or parenthesis, so neither may
    // occur within it.
    String8 const name = typeName(type);
    std::string word;
    for (char c : name.view()) {
        if (isBlank(c)) continue;
        word += c == '(' ? '{' : c == ')' ? '}' : c;
    }
    return String8(std::move(word));
}

} // namespace

String8 valueToStrepOfRawPtr(Entity const* entity, std::type_info const& type) {
    if (!entity) return typeWord(type) + "(null)";
    // Gives, for example, Type('a/b' #7). The name is quoted, so blanks or parentheses in it do
    // not disturb reading.
    return typeWord(type) + "(" + valueToStrep(entity->fullName()) + " #" + valueToStrep(entity->entityId()) + ")";
}

String8 valueToStrepOfRawPtr(PtrInterface const* object, std::type_info const& type) {
    // The cast of a null object is null as well, so that case falls through to the test below.
    if (auto* entity = dynamic_cast<Entity const*>(object)) return valueToStrepOfRawPtr(entity, type);
    if (!object) return typeWord(type) + "(null)";
    return typeWord(type) + "(#" + valueToStrep(object->kivObjectId()) + ")";
}

// Type('name' #id), Type(#id) or Type(null), blanks allowed between the parts.
Ptr<PtrInterface> sequenceToValueOfPtr(TextPos& pos, TextPos const& end, PtrInterface*) {
    skipBlanks(pos, end);
    while (more(pos, end) && *pos != '(' && !isBlank(*pos)) ++pos;   // the type word
    needString(pos, end, " (");
    skipBlanks(pos, end);
    // A name is written in quotes, so a bare n here can only begin null.
    if (more(pos, end) && *pos == 'n') {
        needString(pos, end, "null )");
        return nullptr;
    }
    if (!more(pos, end) || *pos != '#')
        sequenceToValue(pos, end, static_cast<String8*>(nullptr));   // the full name, for the reader
    needString(pos, end, " #");
    unsigned long long id = sequenceToValue(pos, end, static_cast<unsigned long long*>(nullptr));
    needString(pos, end, " )");
    // Null also when no live object has this id, so a caller cannot tell that from a written null.
    return PtrInterface::kivObjectOfId(id);
}

Ptr<Entity> sequenceToValueOfPtr(TextPos& pos, TextPos const& end, Entity*) {
    Ptr<PtrInterface> object = sequenceToValueOfPtr(pos, end, static_cast<PtrInterface*>(nullptr));
    if (!object) return nullptr;
    auto* entity = dynamic_cast<Entity*>(object.ptr());
    // A null reference has already been answered with null; only a live object of another kind is
    // refused.
    if (!entity) cannotConvert(pos, end, typeid(Entity));
    return Ptr<Entity>(entity);
}

void junkAfterValue(TextPos const& pos, String8 const& text) {
    // Built from an Exception directly, unlike the other refusals here, because the flag has to be
    // set to true.
    throw RangeException(Exception(format("junk at column %lld deserializing %s",
                                          static_cast<long long>(pos.index()), text.charPtr()),
                                   ExceptionIds(ExceptionKind::range), true));
}

// By now pos is past the reference, so the message speaks of the reference before that column.
void cannotConvert(TextPos& pos, TextPos const&, std::type_info const& wanted) {
    throwRangeException(format("cannot convert the reference before column %zu to %s", pos.index(),
                               typeName(wanted).charPtr()));
}

} // namespace Kiv
