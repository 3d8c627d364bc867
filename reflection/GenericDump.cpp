#include "reflection/GenericDump.h"

#include "reflection/GenericWalk.h"

#include <Kiv/GenericIf.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Hardware::Sb820 {

namespace {

using Kiv::GenericIf;
using Kiv::KivAttr;
using Kiv::Ptr;

std::string pad(unsigned int indent) { return std::string(indent, ' '); }

// An object text without its id: "Kiv::Entity('x' #3)" becomes
// "Kiv::Entity('x')". Only the trailing " #<digits>)" of a text of the form
// "Name(...)" is taken out, so no value text is touched.
std::string withoutObjectId(std::string text) {
    if (text.size() < 4 || text.back() != ')' || text.find('(') == std::string::npos ||
        !(std::isalpha(static_cast<unsigned char>(text.front()))))
        return text;
    std::size_t i = text.size() - 1;
    std::size_t const digitsEnd = i;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))) --i;
    if (i == digitsEnd || i < 2 || text[i - 1] != '#' || text[i - 2] != ' ') return text;
    text.erase(i - 2, digitsEnd - (i - 2));
    return text;
}

// The walk written out: an object's header ends the line its parent began
// ("name: ", "[key] ") and its attributes follow two blanks deeper than the
// parent's (four for a collection member, below its key).
class DumpVisitor final : public GenericWalkVisitor {
public:
    DumpVisitor(std::ostream& out, unsigned int indent, GenericDumpOptions o) : out_(out), o_(o), next_(indent + 2) {}

    void objectBegin(GenericIf& gi) override {
        Ptr<Kiv::KivType const> type = gi.valueType();
        out_ << (type ? type->qualifiedName().str() : std::string("?")) << ' ' << objectText(gi) << '\n';
        bodies_.push_back(next_);
    }
    void objectEnd(GenericIf&) override { bodies_.pop_back(); }
    void value(KivAttr const& a, GenericIf const* v) override {
        line(a) << (v ? objectText(*v) : std::string("null")) << '\n';
    }
    void child(KivAttr const& a, GenericIf* c) override {
        line(a);
        if (!c) out_ << "null\n";
        next_ = body() + 2;
    }
    void collectionBegin(KivAttr const& a, GenericIf const* count) override {
        line(a) << (count ? count->strRep().str() : std::string("?")) << " members\n";
    }
    void member(KivAttr const&, GenericIf const* key, GenericIf* m) override {
        out_ << pad(body() + 2) << '[' << (key ? key->strRep().str() : std::string("?")) << "] ";
        if (!m) out_ << "null\n";
        next_ = body() + 4;
    }
    void attributeFailed(KivAttr const& a, Kiv::Exception const& e) override {
        // An attribute the interface does not expose is left out.
        if (dynamic_cast<Kiv::UnknownAttrException const*>(&e)) return;
        line(a) << '!' << e.what() << '\n';
    }

private:
    unsigned int body() const { return bodies_.back(); }
    std::ostream& line(KivAttr const& a) { return out_ << pad(body()) << a.name().str() << ": "; }
    std::string objectText(GenericIf const& gi) const { return genericText(gi, o_); }

    std::ostream& out_;
    GenericDumpOptions o_;
    unsigned int next_;
    std::vector<unsigned int> bodies_;
};

} // namespace

std::string genericText(GenericIf const& gi, GenericDumpOptions options) {
    std::string text = gi.strRep().str();
    return options.objectIds ? text : withoutObjectId(std::move(text));
}

void genericDump(std::ostream& out, GenericIf& gi, unsigned int indent, GenericDumpOptions options) {
    out << pad(indent);
    DumpVisitor dump(out, indent, options);
    genericWalk(gi, dump, {options.membersByKey});
}

void genericDump(std::ostream& out, Kiv::PtrInterface const* object, GenericDumpOptions options) {
    Ptr<GenericIf> gi = Kiv::KivType::genericIf(object);
    if (gi) genericDump(out, *gi, 0, options);
}

} // namespace Hardware::Sb820
