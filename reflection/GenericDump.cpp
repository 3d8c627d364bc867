#include "reflection/GenericDump.h"

#include <Kiv/GenericIf.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Hardware::Sb820 {

namespace {

using Kiv::AttrKind;
using Kiv::GenericIf;
using Kiv::KivAttr;
using Kiv::Ptr;
using Op = Kiv::GenericIf::AttributeOp;

bool isOwned(KivAttr const& a) {
    return a.flags() == Kiv::attrFlagsOf(AttrKind::ownedChild) ||
           a.flags() == Kiv::attrFlagsOf(AttrKind::ownedSingleton) ||
           a.flags() == Kiv::attrFlagsOf(AttrKind::ownedReactor);
}
bool isCollection(KivAttr const& a) {
    return (a.introspectionFlags() & Kiv::KivAttrIntrospectionFlags::hasInternalIndex) != 0;
}
// Operations, and the framework's own attributes (the name heads the block).
bool isLeftOut(KivAttr const& a) {
    return a.id() == 0 || (a.introspectionFlags() & Kiv::KivAttrIntrospectionFlags::isFunction) != 0 ||
           a.flags() == Kiv::attrFlagsOf(AttrKind::framework) || a.flags() == Kiv::attrFlagsOf(AttrKind::reactorName);
}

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

std::string objectText(GenericIf const& gi, GenericDumpOptions const& o) {
    std::string text = gi.strRep().str();
    return o.objectIds ? text : withoutObjectId(std::move(text));
}

void header(std::ostream& out, GenericIf& gi, GenericDumpOptions const& o) {
    Ptr<Kiv::KivType const> type = gi.valueType();
    out << (type ? type->qualifiedName().str() : std::string("?")) << ' ' << objectText(gi, o) << '\n';
}

void body(std::ostream& out, GenericIf& gi, unsigned int indent, GenericDumpOptions const& o);

void member(std::ostream& out, Ptr<GenericIf> const& m, unsigned int indent, GenericDumpOptions const& o) {
    if (!m) {
        out << "null\n";
        return;
    }
    header(out, *m, o);
    body(out, *m, indent + 4, o);
}

void collection(std::ostream& out, GenericIf& gi, KivAttr const& a, unsigned int indent, GenericDumpOptions const& o) {
    Ptr<GenericIf> count = gi.attributeOp({a.id(), Op::count}, nullptr, nullptr);
    out << pad(indent) << a.name().str() << ": " << (count ? count->strRep().str() : std::string("?")) << " members\n";
    // Each member's lines, kept apart only when they are to be sorted.
    std::vector<std::pair<std::string, std::string>> sorted;
    GenericIf::AttributeIteratorConst it = gi.attributeIteratorConst(a.id());
    try {
        for (; gi.attributeIterator_nonNull(it); gi.attributeIterator_iterInc(it)) {
            Ptr<GenericIf const> key = gi.attributeIterator_iterKey(it);
            std::string const keyText = key ? key->strRep().str() : std::string("?");
            if (!o.membersByKey) {
                out << pad(indent + 2) << '[' << keyText << "] ";
                member(out, gi.attributeIterator_iterObj(it), indent, o);
                continue;
            }
            std::ostringstream lines;
            lines << pad(indent + 2) << '[' << keyText << "] ";
            member(lines, gi.attributeIterator_iterObj(it), indent, o);
            sorted.emplace_back(keyText, lines.str());
        }
    } catch (...) {
        gi.attributeIterator_iterDel(it);
        throw;
    }
    gi.attributeIterator_iterDel(it);
    std::sort(sorted.begin(), sorted.end());
    for (auto const& m : sorted) out << m.second;
}

void body(std::ostream& out, GenericIf& gi, unsigned int indent, GenericDumpOptions const& o) {
    Ptr<Kiv::KivType const> type = gi.valueType();
    if (!type) return;
    for (Ptr<KivAttr> const& a : type->attributes()) {
        if (isLeftOut(*a)) continue;
        try {
            if (isCollection(*a)) {
                collection(out, gi, *a, indent, o);
                continue;
            }
            Ptr<GenericIf> v = gi.attributeOp({a->id(), Op::read}, nullptr, nullptr);
            out << pad(indent) << a->name().str() << ": ";
            if (!v) {
                out << "null\n";
            } else if (isOwned(*a)) {
                header(out, *v, o);
                body(out, *v, indent + 2, o);
            } else {
                out << objectText(*v, o) << '\n';
            }
        } catch (Kiv::UnknownAttrException const&) {
            // The interface does not expose it.
        } catch (Kiv::Exception const& e) {
            out << pad(indent) << a->name().str() << ": !" << e.what() << '\n';
        }
    }
}

} // namespace

void genericDump(std::ostream& out, GenericIf& gi, unsigned int indent, GenericDumpOptions options) {
    out << pad(indent);
    header(out, gi, options);
    body(out, gi, indent + 2, options);
}

void genericDump(std::ostream& out, Kiv::PtrInterface const* object, GenericDumpOptions options) {
    Ptr<GenericIf> gi = Kiv::KivType::genericIf(object);
    if (gi) genericDump(out, *gi, 0, options);
}

} // namespace Hardware::Sb820
