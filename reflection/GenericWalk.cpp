/*
 * Classifies attributes by their registered flags and walks an object tree depth first, handing
 * each step to a visitor. The walk goes through the type's attribute table, reads each row that
 * holds data, and enters owned children and collection members by recursion. The calls share only
 * the borrowed visitor and the options, so the nesting lives on the call stack. References are
 * reported as values and not entered, so the walk follows ownership.
 */
#include "reflection/GenericWalk.h"

#include <Kiv/Exception.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace Hardware::Sb820 {

using Kiv::AttrKind;
using Kiv::GenericIf;
using Kiv::KivAttr;
using Kiv::Ptr;
using Op = Kiv::GenericIf::AttributeOp;

// The order of the tests decides: an id of 0 wins over any flag, then the function and index bits,
// then the flag words. An owned child returns before the reference bit is looked at, so that bit
// cannot make it a reference.
GenericAttributeKind genericAttributeKind(KivAttr const& a) {
    using F = Kiv::KivAttrIntrospectionFlags;
    if (a.id() == 0) return GenericAttributeKind::none;
    if (a.introspectionFlags() & F::isFunction) return GenericAttributeKind::operation;
    if (a.introspectionFlags() & F::hasInternalIndex) return GenericAttributeKind::collection;
    Kiv::AttrFlags const f = a.flags();
    if (f == Kiv::attrFlagsOf(AttrKind::ownedChild) || f == Kiv::attrFlagsOf(AttrKind::ownedSingleton) ||
        f == Kiv::attrFlagsOf(AttrKind::ownedReactor))
        return GenericAttributeKind::child;
    if (f == Kiv::attrFlagsOf(AttrKind::framework) || f == Kiv::attrFlagsOf(AttrKind::reactorName))
        return GenericAttributeKind::framework;
    // Flag word 1 bit 27 marks a counted reference (every reference kind has it).
    if (f.word1 & 0x8000000u) return GenericAttributeKind::reference;
    return GenericAttributeKind::value;
}

GenericWalkVisitor::~GenericWalkVisitor() = default;
void GenericWalkVisitor::objectBegin(GenericIf&) {}
void GenericWalkVisitor::objectEnd(GenericIf&) {}
void GenericWalkVisitor::value(KivAttr const&, GenericIf const*) {}
void GenericWalkVisitor::child(KivAttr const&, GenericIf*) {}
void GenericWalkVisitor::collectionBegin(KivAttr const&, GenericIf const*) {}
void GenericWalkVisitor::member(KivAttr const&, GenericIf const*, GenericIf*) {}
void GenericWalkVisitor::collectionEnd(KivAttr const&) {}
void GenericWalkVisitor::attributeFailed(KivAttr const&, Kiv::Exception const&) {}

namespace {

class Walk {
public:
    Walk(GenericWalkVisitor& v, GenericWalkOptions o) : v_(v), o_(o) {}

    void object(GenericIf& gi) {
        v_.objectBegin(gi);
        Ptr<Kiv::KivType const> type = gi.valueType();
        if (type)
            for (Ptr<KivAttr> const& a : type->attributes()) attribute(gi, *a);
        v_.objectEnd(gi);
    }

private:
    void attribute(GenericIf& gi, KivAttr const& a) {
        GenericAttributeKind const kind = genericAttributeKind(a);
        switch (kind) {
        case GenericAttributeKind::none:
        case GenericAttributeKind::framework:
        case GenericAttributeKind::operation: return;
        default: break;
        }
        try {
            // Called inside the try, so a Kiv::Exception from the count or the iteration becomes
            // this attribute's failure. One from reading a nested attribute is caught earlier, by
            // that attribute's own call.
            if (kind == GenericAttributeKind::collection) return collection(gi, a);
            Ptr<GenericIf> v = gi.attributeOp({a.id(), Op::read}, nullptr, nullptr);
            if (kind != GenericAttributeKind::child) return v_.value(a, v.ptr());
            v_.child(a, v.ptr());
            if (v) object(*v);
        } catch (Kiv::Exception const& e) {
            v_.attributeFailed(a, e);
        }
    }

    void member(KivAttr const& a, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& m) {
        v_.member(a, key.ptr(), m.ptr());
        if (m) object(*m);
    }

    void collection(GenericIf& gi, KivAttr const& a) {
        Ptr<GenericIf> count = gi.attributeOp({a.id(), Op::count}, nullptr, nullptr);
        v_.collectionBegin(a, count.ptr());
        struct Held {
            Kiv::String8 keyText;
            Ptr<GenericIf const> key;
            Ptr<GenericIf> member;
        };
        std::vector<Held> held;
        GenericIf::AttributeIteratorConst it = gi.attributeIteratorConst(a.id());
        try {
            for (; gi.attributeIterator_nonNull(it); gi.attributeIterator_iterInc(it)) {
                Ptr<GenericIf const> key = gi.attributeIterator_iterKey(it);
                Ptr<GenericIf> m = gi.attributeIterator_iterObj(it);
                // Unsorted members are walked while the iterator is open, so those before a
                // failure have already been reported; sorted ones are reported only after a
                // complete iteration. The key's text is taken before the key is moved from,
                // because a braced list is evaluated left to right.
                if (!o_.membersByKey)
                    member(a, key, m);
                else
                    held.push_back({key ? key->strRep() : Kiv::String8("?"), std::move(key), std::move(m)});
            }
        } catch (...) {
            // Closes the record for every exception type, including a visitor's own, before it
            // travels on.
            gi.attributeIterator_iterDel(it);
            throw;
        }
        gi.attributeIterator_iterDel(it);
        // Members with equal key texts, such as null keys that all become "?", keep their
        // iteration order. Without membersByKey the list is empty and nothing is reported twice.
        std::stable_sort(held.begin(), held.end(), [](Held const& x, Held const& y) { return x.keyText < y.keyText; });
        for (Held const& h : held) member(a, h.key, h.member);
        v_.collectionEnd(a);
    }

    GenericWalkVisitor& v_;
    GenericWalkOptions o_;
};

} // namespace

void genericWalk(GenericIf& object, GenericWalkVisitor& visitor, GenericWalkOptions options) {
    Walk(visitor, options).object(object);
}

} // namespace Hardware::Sb820
