#include "reflection/GenericDump.h"

#include <Kiv/GenericIf.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <ostream>
#include <string>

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

void header(std::ostream& out, GenericIf& gi) {
    Ptr<Kiv::KivType const> type = gi.valueType();
    out << (type ? type->qualifiedName().str() : std::string("?")) << ' ' << gi.strRep().str() << '\n';
}

void body(std::ostream& out, GenericIf& gi, unsigned int indent);

void collection(std::ostream& out, GenericIf& gi, KivAttr const& a, unsigned int indent) {
    Ptr<GenericIf> count = gi.attributeOp({a.id(), Op::count}, nullptr, nullptr);
    out << pad(indent) << a.name().str() << ": " << (count ? count->strRep().str() : std::string("?")) << " members\n";
    GenericIf::AttributeIteratorConst it = gi.attributeIteratorConst(a.id());
    try {
        for (; gi.attributeIterator_nonNull(it); gi.attributeIterator_iterInc(it)) {
            Ptr<GenericIf const> key = gi.attributeIterator_iterKey(it);
            Ptr<GenericIf> member = gi.attributeIterator_iterObj(it);
            out << pad(indent + 2) << '[' << (key ? key->strRep().str() : std::string("?")) << "] ";
            if (!member) {
                out << "null\n";
                continue;
            }
            header(out, *member);
            body(out, *member, indent + 4);
        }
    } catch (...) {
        gi.attributeIterator_iterDel(it);
        throw;
    }
    gi.attributeIterator_iterDel(it);
}

void body(std::ostream& out, GenericIf& gi, unsigned int indent) {
    Ptr<Kiv::KivType const> type = gi.valueType();
    if (!type) return;
    for (Ptr<KivAttr> const& a : type->attributes()) {
        if (isLeftOut(*a)) continue;
        try {
            if (isCollection(*a)) {
                collection(out, gi, *a, indent);
                continue;
            }
            Ptr<GenericIf> v = gi.attributeOp({a->id(), Op::read}, nullptr, nullptr);
            out << pad(indent) << a->name().str() << ": ";
            if (!v) {
                out << "null\n";
            } else if (isOwned(*a)) {
                header(out, *v);
                body(out, *v, indent + 2);
            } else {
                out << v->strRep().str() << '\n';
            }
        } catch (Kiv::UnknownAttrException const&) {
            // The interface does not expose it.
        } catch (Kiv::Exception const& e) {
            out << pad(indent) << a->name().str() << ": !" << e.what() << '\n';
        }
    }
}

} // namespace

void genericDump(std::ostream& out, GenericIf& gi, unsigned int indent) {
    out << pad(indent);
    header(out, gi);
    body(out, gi, indent + 2);
}

void genericDump(std::ostream& out, Kiv::PtrInterface const* object) {
    Ptr<GenericIf> gi = Kiv::KivType::genericIf(object);
    if (gi) genericDump(out, *gi);
}

} // namespace Hardware::Sb820
