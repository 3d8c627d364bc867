// Feeds arbitrary bytes to the framework's text readers: the token reader
// (sequenceToValue for String8), needString and the reference reader
// (sequenceToValueOfPtr). A reader may refuse a text only with a
// Kiv::RangeException (anything else ends the run); whatever it does, the
// position never leaves [begin, end] and no live object's count changes.
// What is accepted reads again the same way:
//   - a token's quoted form reads back to the token, consumed whole;
//   - needString consumes the token's non-blank characters, blanks between
//     them only where the token has one, and reads the consumed text again
//     consuming exactly it;
//   - a reference is one of the live objects (or null), and its printed
//     form reads back to the same object, consumed whole.
//
// Input: the first byte picks the reader; for needString, the bytes up to
// the first NUL are the token and the rest the text. Reference texts find a
// few live objects, so that their ids (1, 2, 3, ...) resolve now and then.
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Node : Kiv::Entity {
    using Kiv::Entity::Entity;
};
struct Plain : Kiv::PtrInterface {};

struct LiveObjects {
    Kiv::Ptr<Node> root{new Node("root")};
    Kiv::Ptr<Node> child{new Node("child")};
    Kiv::Ptr<Plain> plain{new Plain};
    LiveObjects() {
        child->parentIs(root);
        root->entityId();
        child->entityId();
        plain->kivObjectId();
    }
    std::array<std::uint32_t, 3> counts() const { return {root->references(), child->references(), plain->references()}; }
};

void check(bool ok) {
    if (!ok) std::abort();
}

template <class Read>
void readWithin(Kiv::String8 const& text, Read&& read) {
    Kiv::TextPos pos = text.begin();
    try {
        read(pos, text.end());
    } catch (Kiv::RangeException const&) {
        // A refusal is a fine answer to arbitrary bytes.
    }
    check(pos.index() <= text.size());
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the printed form of a reference and finds the same object, the
// whole text consumed.
template <class Selector>
void readsBack(Kiv::PtrInterface const* object) {
    Kiv::String8 printed = Kiv::valueToStrep(object);
    Kiv::TextPos p = printed.begin();
    Kiv::Ptr<Kiv::PtrInterface> again(Kiv::sequenceToValueOfPtr(p, printed.end(), static_cast<Selector*>(nullptr)).ptr());
    check(again.ptr() == object);
    check(p == printed.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static LiveObjects live;
    if (size == 0) return 0;
    std::array<std::uint32_t, 3> const counts = live.counts();
    unsigned mode = data[0] % 4;
    Kiv::String8 text(reinterpret_cast<char const*>(data + 1), size - 1);

    switch (mode) {
    case 0:
        readWithin(text, [](Kiv::TextPos& pos, Kiv::TextPos const& end) {
            Kiv::String8 token = Kiv::sequenceToValue<Kiv::String8>(pos, end);
            // The quoted form of what was read reads back to the same bytes.
            Kiv::String8 quoted = Kiv::valueToStrep(token);
            Kiv::TextPos again = quoted.begin();
            check(Kiv::sequenceToValue<Kiv::String8>(again, quoted.end()) == token);
            check(again == quoted.end());
        });
        break;
    case 1: {
        std::string rest = text.str();
        std::size_t nul = rest.find('\0');
        std::string token = rest.substr(0, nul);
        Kiv::String8 subject(nul == std::string::npos ? std::string() : rest.substr(nul + 1));
        readWithin(subject, [&token, &subject](Kiv::TextPos& pos, Kiv::TextPos const& end) {
            Kiv::needString(pos, end, token.c_str());
            std::string consumed = subject.str().substr(0, pos.index());
            // Token and consumed text agree character by character, a token
            // blank standing for any run of blanks.
            std::size_t c = 0;
            for (char t : token) {
                if (t == ' ') {
                    while (c < consumed.size() && isBlank(consumed[c])) ++c;
                    continue;
                }
                check(c < consumed.size() && consumed[c] == t);
                ++c;
            }
            check(c == consumed.size());
            Kiv::String8 again(consumed);
            Kiv::TextPos p = again.begin();
            Kiv::needString(p, again.end(), token.c_str());
            check(p == again.end());
        });
        break;
    }
    case 2:
        readWithin(text, [](Kiv::TextPos& pos, Kiv::TextPos const& end) {
            Kiv::Ptr<Kiv::Entity> e = Kiv::sequenceToValueOfPtr(pos, end, static_cast<Kiv::Entity*>(nullptr));
            check(!e || e == live.root || e == live.child);
            readsBack<Kiv::Entity>(e.ptr());
        });
        break;
    default:
        readWithin(text, [](Kiv::TextPos& pos, Kiv::TextPos const& end) {
            Kiv::Ptr<Kiv::PtrInterface> p = Kiv::sequenceToValueOfPtr(pos, end, static_cast<Kiv::PtrInterface*>(nullptr));
            check(!p || p == live.root || p == live.child || p == live.plain);
            readsBack<Kiv::PtrInterface>(p.ptr());
        });
        break;
    }
    check(live.counts() == counts);
    return 0;
}
