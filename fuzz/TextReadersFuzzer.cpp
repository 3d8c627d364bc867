// Feeds arbitrary bytes to the framework's text readers: the token reader
// (sequenceToValue for String8), needString and the reference reader
// (sequenceToValueOfPtr). A reader may refuse a text only with a
// Kiv::Exception; whatever it does, the position never leaves [begin, end],
// and a reference it returns is one of the live objects.
//
// Input: the first byte picks the reader; for needString, the bytes up to
// the first NUL are the token and the rest the text. Reference texts find a
// few live objects, so that their ids (1, 2, 3, ...) resolve now and then.
#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/TextForms.h>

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
};

void check(bool ok) {
    if (!ok) std::abort();
}

template <class Read>
void readWithin(Kiv::String8 const& text, Read&& read) {
    Kiv::TextPos pos = text.begin();
    try {
        read(pos, text.end());
    } catch (Kiv::Exception const&) {
        // A refusal is a fine answer to arbitrary bytes.
    }
    check(pos.index() <= text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static LiveObjects live;
    if (size == 0) return 0;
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
        readWithin(subject, [&token](Kiv::TextPos& pos, Kiv::TextPos const& end) {
            Kiv::needString(pos, end, token.c_str());
        });
        break;
    }
    case 2:
        readWithin(text, [](Kiv::TextPos& pos, Kiv::TextPos const& end) {
            Kiv::Ptr<Kiv::Entity> e = Kiv::sequenceToValueOfPtr(pos, end, static_cast<Kiv::Entity*>(nullptr));
            check(!e || e == live.root || e == live.child);
        });
        break;
    default:
        readWithin(text, [](Kiv::TextPos& pos, Kiv::TextPos const& end) {
            Kiv::Ptr<Kiv::PtrInterface> p = Kiv::sequenceToValueOfPtr(pos, end, static_cast<Kiv::PtrInterface*>(nullptr));
            check(!p || p == live.root || p == live.child || p == live.plain);
        });
        break;
    }
    return 0;
}
