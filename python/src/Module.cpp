// _hwsb820: the core of the hwsb820 package. Everything here works through
// the type registry and the generic interface; the package's __init__ makes
// one Python class per registered type from the descriptors below, so no
// type has Python code of its own.
#include "Convert.h"
#include "Loop.h"
#include "Subscription.h"

#include "HwSb820"
#include "reflection/GenericWalk.h"

#include <Fru/FileHamImpl.h>
#include <Fru/Ham.h>
#include <Fru/MemoryHamImpl.h>
#include <Kiv/Builtin.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/NotifieeConst.h>

#include <pybind11/stl.h>

#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hwsb820py {
namespace {

using Op = GenericIf::AttributeOp;
using Hardware::Sb820::GenericAttributeKind;

// ---- descriptors

struct Descriptor {
    // A plain pointer, neither counted nor freed here, so a Descriptor counts on the type
    // outliving every Python object that holds it. The code reads it without a null test:
    // descriptorHandle() must be given a real type.
    KivType const* type;
};

// The switch names every kind and has no default; the return after it gives a number outside the
// enumerators the text "none" too. The text shows in the "kind" entry of Descriptor.attributes and
// in the doc of each property.
char const* kindName(GenericAttributeKind k) {
    switch (k) {
    case GenericAttributeKind::none: return "none";
    case GenericAttributeKind::framework: return "framework";
    case GenericAttributeKind::operation: return "operation";
    case GenericAttributeKind::value: return "value";
    case GenericAttributeKind::reference: return "reference";
    case GenericAttributeKind::child: return "child";
    case GenericAttributeKind::collection: return "collection";
    }
    return "none";
}

// A null type gives the empty text, which the "key_type" entry relies on where an attribute's
// keyType() is null. A type without a qualified name falls back to its short one.
std::string typeText(KivType const* t) {
    if (!t) return "";
    return (t->qualifiedName().empty() ? t->name() : t->qualifiedName()).str();
}

// Prefers the resolved type, whose qualified name is known, and falls back to the type name the
// attribute itself records when type() gives null.
std::string typeNameOf(KivAttr const& a) {
    if (KivType const* t = a.type()) return typeText(t);
    return a.typeName().str();
}

// The names set the length: a name without a type is paired with "", and types beyond the last
// name are dropped. Names {a, b} with types {X} give (a, X) and (b, "").
std::vector<std::pair<std::string, std::string>> pairs(std::vector<Kiv::String8> const& names,
                                                       std::vector<Kiv::String8> const& types) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i].str(), i < types.size() ? types[i].str() : "");
    return out;
}

// The first test that holds wins, so a type that answers yes to both isEnumType() and isValue() is
// an "enumeration".
char const* typeKind(KivType const& t) {
    if (t.isEnumType()) return "enumeration";
    if (t.isValue()) return "value";
    if (t.isEntity()) return "entity";
    return "other";
}

// Never returns null: an unknown name ends as a KeyError in Python, so callers may use the result
// at once.
KivType const* named(std::string const& name) {
    KivType const* t = KivType::named(name);
    if (!t) throw py::key_error("no registered type " + name);
    return t;
}

// The reference points at the attribute the type holds and nothing here counts it, so it is good
// only while the type keeps that attribute. A missing name becomes an AttributeError that names
// the type.
KivAttr const& attributeOf(KivType const* type, std::string const& name) {
    KivAttr const* a = type->attribute(Kiv::String8(name));
    if (!a) throw py::attribute_error(typeText(type) + " has no attribute " + name);
    return *a;
}

// ---- values that are neither builtins, enumerations nor references

struct ValueBox {
    // What a Python Value wraps. Its methods go through this pointer without a test, so a box must
    // not be made around null.
    Ptr<GenericIf> gi;
};

// ---- entities' requests

EntityObject* entity(py::handle self) { return asEntity(self); }

// Looks the name up in the type the entity reports at run time. The local `t` is gone when the
// caller gets the reference, so the type has to be kept alive by something else.
KivAttr const& attributeOf(EntityObject* e, std::string const& name) {
    Ptr<KivType const> t = e->gi->valueType();
    return attributeOf(t.ptr(), name);
}

// A plain read: no key and no value. It does not change threads itself, so callers have to be on
// the entities' thread already, as the getter below is through onLoopCall.
py::object read(py::handle self, Kiv::AttributeId id) {
    return toPython(entity(self)->gi->attributeOp({id, Op::read}, nullptr, nullptr));
}

// The property of a value, reference or framework attribute: read with code
// 0, written with 0x80 (the interface refuses what it does not allow, with
// its own exception: a constructor parameter is read only).
py::object attributeProperty(Descriptor const& d, std::string const& name, bool writable) {
    // The name is looked up once, when the property is made, so an unknown name fails then and not
    // at the first access. The accessors below keep the id and the type pointer and get the entity
    // from `self`, so one property serves every instance of the Python class.
    KivAttr const& a = attributeOf(d.type, name);
    Kiv::AttributeId const id = a.id();
    KivType const* type = a.type();
    py::cpp_function getter(onLoopCall([id](py::handle self) { return read(self, id); }));
    // Left at None, the property has no setter, and Python itself refuses an assignment with
    // AttributeError without reaching the interface.
    py::object setter = py::none();
    if (writable)
        setter = py::cpp_function(onLoopCall([id, type](py::handle self, py::handle value) {
            // The entity is resolved and the value converted before anything is written, so a
            // value that cannot be converted raises and leaves the attribute as it was.
            EntityObject* e = entity(self);
            Ptr<GenericIf> v = fromPython(value, type);
            e->gi->attributeOp({id, Op::write}, nullptr, v);
        }));
    // An attribute of type T, kind value and id 5 is documented as "T (value, id 5)".
    std::string doc = typeNameOf(a) + " (" + kindName(Hardware::Sb820::genericAttributeKind(a)) + ", id " +
                      std::to_string(id) + ")";
    // Python's own property type, called as (fget, fset, fdel, doc). The None for fdel makes `del
    // entity.name` raise AttributeError.
    return py::module_::import("builtins").attr("property")(getter, setter, py::none(), doc);
}

// ---- collections: read-only mappings of an entity's keyed collection

struct Collection {
    // Counted, so the mapping keeps the entity's Python object alive for as long as it lives
    // itself. gi() goes through it at each call instead of keeping a pointer to the interface.
    py::object owner;          // the entity's object
    Kiv::AttributeId id;
    std::string name;
    KivType const* keyType;
    std::vector<Kiv::String8> parameterNames, parameterTypes;

    GenericIf& gi() const { return *entity(owner)->gi; }
    // Converts by the collection's key type. The result is wrapped again because attributeOp takes
    // its key as a pointer to const; the temporary lives to the end of the expression, so the
    // object is counted twice before the first count goes.
    Ptr<GenericIf const> key(py::handle k) const { return Ptr<GenericIf const>(fromPython(k, keyType).ptr()); }

    // No error for a missing member: None stands for it, and item() and the "get" binding each
    // decide what that means.
    py::object get(py::handle k) const { return toPython(gi().attributeOp({id, Op::read}, key(k), nullptr)); }
    // The mapping's subscript: where get() gives None this raises KeyError with the key's repr, as
    // a Python dict would show it.
    py::object item(py::handle k) const {
        py::object m = get(k);
        if (m.is_none()) throw py::key_error(py::repr(k).cast<std::string>());
        return m;
    }
    // None is answered here, before key() would try to convert it, so `None in collection` is
    // False. An empty answer from the interface counts as False too.
    bool contains(py::handle k) const {
        if (k.is_none()) return false;
        Ptr<GenericIf> r = gi().attributeOp({id, Op::contains}, key(k), nullptr);
        return r && *static_cast<bool const*>(r->valuePtr(Ptr<KivType const>(Kiv::Builtin<bool>::_fwkType())));
    }
    // For the operations that answer with an unsigned int, here count and modifications: the
    // result is read as that type whatever `op` is, so another operation must not be passed. No
    // answer counts as 0.
    std::size_t number(Op::OpId op) const {
        Ptr<GenericIf> r = gi().attributeOp({id, op}, nullptr, nullptr);
        return r ? *static_cast<unsigned int const*>(r->valuePtr(Ptr<KivType const>(Kiv::Builtin<unsigned int>::_fwkType())))
                 : 0;
    }
    // The keys, sorted (a snapshot: the collection may change while it is walked).
    py::list keys() const {
        py::list out;
        GenericIf& g = gi();
        // The iterator is not released by going out of scope: iterDel has to run exactly once on
        // every way out. Converting a key or appending it can throw, hence the catch that releases
        // it and throws on.
        GenericIf::AttributeIteratorConst it = g.attributeIteratorConst(id);
        try {
            for (; g.attributeIterator_nonNull(it); g.attributeIterator_iterInc(it))
                out.append(toPython(g.attributeIterator_iterKey(it).ptr()));
        } catch (...) {
            g.attributeIterator_iterDel(it);
            throw;
        }
        // Released before the sort, which may call Python comparisons and throw; by then there is
        // nothing left to release.
        g.attributeIterator_iterDel(it);
        // Python's own `<` on the converted keys sets the order, not the order of the walk. Keys
        // that cannot be compared with one another make this raise.
        out.attr("sort")();
        return out;
    }
};

// ---- to_dict: the generic walk as nested dicts

class DictVisitor final : public Hardware::Sb820::GenericWalkVisitor {
public:
    // Becomes the outermost dict: the first objectBegin() puts it on the stack. Copies of a
    // py::dict share one Python dict, so what is filled in through the stack shows here.
    py::dict result;

    // The first object uses `result`; a later one gets a new dict, hung in its parent at once and
    // filled afterwards. For a child "fan": child() notes the key "fan" and the outer dict,
    // objectBegin() sets outer["fan"] = d and pushes d, the child's values land in d, and
    // objectEnd() uncovers the outer dict again.
    void objectBegin(GenericIf&) override {
        py::dict d = stack_.empty() ? result : py::dict();
        if (!stack_.empty()) place(d);
        stack_.push_back(d);
    }
    void objectEnd(GenericIf&) override { stack_.pop_back(); }
    void value(KivAttr const& a, GenericIf const* v) override {
        // An attribute without a value still gets its entry, as None, so the reader can tell it
        // from one that was left out.
        py::object out = py::none();
        if (v) {
            py::object converted = toPython(v);
            // References and values without a Python form go as their texts.
            if (isEntity(converted.ptr()) || py::isinstance<ValueBox>(converted)) converted = text(v->strRep());
            out = converted;
        }
        stack_.back()[text(a.name())] = out;
    }
    // Notes where the next object belongs. A null child is entered as None here, since it has no
    // object to fill a dict.
    void child(KivAttr const& a, GenericIf* c) override {
        pendingKey_ = text(a.name());
        pendingIn_ = stack_.back();
        if (!c) stack_.back()[pendingKey_] = py::none();
    }
    void collectionBegin(KivAttr const& a, GenericIf const*) override {
        // Hung in the parent before any member is known, so an empty collection shows as an empty
        // dict. The stack entry and the parent's entry are the same Python dict.
        py::dict members;
        stack_.back()[text(a.name())] = members;
        collections_.push_back(members);
    }
    // Like child(), with the member's key converted to Python and the innermost collection as the
    // place. The key has to be hashable in Python, as it becomes a dict key.
    void member(KivAttr const&, GenericIf const* key, GenericIf* m) override {
        pendingKey_ = key ? toPython(key) : py::none();
        pendingIn_ = collections_.back();
        if (!m) collections_.back()[pendingKey_] = py::none();
    }
    void collectionEnd(KivAttr const&) override { collections_.pop_back(); }
    void attributeFailed(KivAttr const&, Kiv::Exception const& e) override {
        // An attribute the object does not know is left out of the dict and the walk goes on; any
        // other failure ends to_dict with an exception.
        if (dynamic_cast<Kiv::UnknownAttrException const*>(&e)) return;
        // Failing loud: a dict must not look complete when it is not.
        setPythonError(e);
        // The order matters: error_already_set takes over the Python error that is set when it is
        // made, so setPythonError() has to come first.
        throw py::error_already_set();
    }

private:
    // Valid only straight after the child() or member() call that announced the object.
    void place(py::dict d) { pendingIn_[pendingKey_] = d; }
    std::vector<py::dict> stack_;
    std::vector<py::dict> collections_;
    // One slot is enough for any depth: objectBegin() uses it up before the nested object's own
    // children overwrite it.
    py::object pendingKey_;
    py::dict pendingIn_;
};

// ---- windows: the FRU implementations a process that owns the chip attaches

Fru::Ham& hamOf(py::handle self) {
    // The cast looks at the real object behind the wrapper, so any class derived from Fru::Ham
    // passes and any other entity gets a TypeError instead of a wrong pointer.
    auto* ham = dynamic_cast<Fru::Ham*>(entity(self)->object);
    if (!ham) throw py::type_error("not a register window (Fru::Ham)");
    return *ham;
}

} // namespace

// The cast works only once the module has registered the Descriptor class below; the same holds
// for makeValue() and Value.
py::object descriptorHandle(KivType const* type) { return py::cast(Descriptor{type}); }
KivType const* descriptorOf(py::handle d) { return d.cast<Descriptor const&>().type; }

py::object makeValue(Ptr<GenericIf> gi) { return py::cast(ValueBox{std::move(gi)}); }
// Null means "not a Value", not an error, so a caller can go on to other conversions.
Ptr<GenericIf> valueOfPyValue(py::handle value) {
    if (!py::isinstance<ValueBox>(value)) return nullptr;
    return value.cast<ValueBox const&>().gi;
}

} // namespace hwsb820py

PYBIND11_MODULE(_hwsb820, m) {
    using namespace hwsb820py;
    m.doc() = "The core of hwsb820; use the hwsb820 package.";
    initExceptions(m);
    initEntityType(m);

    // The Descriptor methods are bound without onLoopCall: they read the type registry and touch
    // no entity, so they run on the calling thread.
    py::class_<Descriptor>(m, "Descriptor",
                           "The registered description of one type: its name, kind, base, constructor parameters "
                           "and attributes, as the type registry holds them.")
        .def_property_readonly("name", [](Descriptor const& d) { return d.type->name().str(); }, "The short name.")
        .def_property_readonly("qualified_name", [](Descriptor const& d) { return typeText(d.type); },
                               "The qualified name (\"Hardware::Sb820::Sb820Gpo\").")
        .def_property_readonly("kind", [](Descriptor const& d) { return typeKind(*d.type); },
                               "\"enumeration\", \"value\", \"entity\" or \"other\".")
        .def_property_readonly("base", [](Descriptor const& d) -> py::object {
            return d.type->base() ? descriptorHandle(d.type->base()) : py::none();
        }, "The base type's descriptor, or None.")
        .def("is_a", [](Descriptor const& d, std::string const& name) {
            // Asks the registry directly instead of through named(), so an unknown name answers
            // False and does not raise KeyError.
            KivType const* t = KivType::named(name);
            return t && d.type->isA(t);
        }, py::arg("qualified_name"), "Whether the type is the named type or derives from it.")
        .def_property_readonly("constructor", [](Descriptor const& d) {
            return pairs(d.type->constructorArgNames(), d.type->constructorArgTypes());
        }, "The constructor parameters: (name, type name) pairs, in order.")
        .def_property_readonly("attributes", [](Descriptor const& d) {
            py::list out;
            for (Ptr<KivAttr> const& a : d.type->attributes()) {
                py::dict info;
                info["name"] = a->name().str();
                info["id"] = a->id();
                info["kind"] = kindName(Hardware::Sb820::genericAttributeKind(*a));
                info["type"] = typeNameOf(*a);
                // One bit of the flag word: 0x41 & 0x40 is 0x40, so settable; 0x3f & 0x40 is 0, so
                // not.
                info["settable"] = (a->flags().word1 & 0x40u) != 0;
                info["parameters"] = pairs(a->parameterNames(), a->parameterTypes());
                info["key_name"] = a->keyName().str();
                info["key_type"] = typeText(a->keyType());
                out.append(info);
            }
            return out;
        }, "Every attribute in table order (the base's first), each a dict: name, id, kind, type, settable, "
           "parameters, key_name, key_type.")
        .def_property_readonly("enumerators", [](Descriptor const& d) {
            std::vector<std::pair<std::string, unsigned>> out;
            // Enumerators are kept as attributes of the enumeration, with the number as the
            // attribute id. The flags must match exactly, which leaves out any other attribute of
            // the type.
            if (d.type->isEnumType())
                for (Ptr<KivAttr> const& a : d.type->attributes())
                    if (a->flags() == Kiv::attrFlagsOf(Kiv::AttrKind::enumerator)) out.emplace_back(a->name().str(), a->id());
            return out;
        }, "An enumeration's (name, number) pairs; empty for other types.")
        .def("__eq__", [](Descriptor const& a, Descriptor const& b) { return a.type == b.type; })
        .def("__hash__", [](Descriptor const& d) { return std::hash<void const*>()(d.type); })
        .def("__repr__", [](Descriptor const& d) { return "<Descriptor " + typeText(d.type) + ">"; });

    py::class_<ValueBox>(m, "Value",
                         "A value of a registered type that has no plain Python form (a PCI address, an LED "
                         "offset, ...). str() is its text form; Value(type_name, text) reads one.")
        .def(py::init(onLoopCall([](std::string const& type, py::str value) {
            // The type name is resolved by named(), so an unregistered one raises KeyError.
            return ValueBox{named(type)->genericIfFromText(text(value), false)};
        })), py::arg("type_name"), py::arg("text"))
        .def_property_readonly("type_name", onLoopCall([](ValueBox const& v) { return typeText(v.gi->valueType().ptr()); }),
                               "The qualified name of the value's type.")
        .def("__str__", onLoopCall([](ValueBox const& v) { return text(v.gi->strRep()); }))
        .def("__repr__", onLoopCall([](ValueBox const& v) {
            return "<" + typeText(v.gi->valueType().ptr()) + " " + v.gi->strRep().str() + ">";
        }))
        .def("__eq__", onLoopCall([](ValueBox const& a, py::handle b) {
            // Takes any object, so comparing with something else gives False and no conversion
            // error. Two Values are equal when type and text form both match.
            if (!py::isinstance<ValueBox>(b)) return false;
            ValueBox const& o = b.cast<ValueBox const&>();
            return a.gi->valueType().ptr() == o.gi->valueType().ptr() && a.gi->strRep() == o.gi->strRep();
        }))
        .def("__hash__", onLoopCall([](ValueBox const& v) { return std::hash<std::string>()(v.gi->strRep().str()); }));

    py::class_<Collection>(m, "Collection",
                           "A keyed collection of an entity, as a read-only mapping from key to member "
                           "(iteration in key order); members are made with create() and removed with delete().")
        .def("__getitem__", onLoopCall(&Collection::item))
        .def("__contains__", onLoopCall(&Collection::contains))
        .def("__len__", onLoopCall([](Collection const& c) { return c.number(Op::count); }))
        .def("__iter__", onLoopCall([](Collection const& c) { return py::iter(c.keys()); }))
        .def("keys", onLoopCall(&Collection::keys), "The keys, sorted.")
        .def("values", onLoopCall([](Collection const& c) {
            py::list out;
            for (py::handle k : c.keys()) out.append(c.get(k));
            return out;
        }), "The members, in key order.")
        .def("items", onLoopCall([](Collection const& c) {
            py::list out;
            for (py::handle k : c.keys()) out.append(py::make_tuple(k, c.get(k)));
            return out;
        }), "(key, member) pairs, in key order.")
        .def("get", onLoopCall([](Collection const& c, py::handle k, py::object fallback) {
            // contains() comes first, so get(None) gives the fallback without a conversion. A
            // member that reads as None gives the fallback as well.
            py::object m = c.contains(k) ? c.get(k) : py::none();
            return m.is_none() ? fallback : m;
        }), py::arg("key"), py::arg("default") = py::none(), "The member with the key, or default.")
        .def_property_readonly("modifications", onLoopCall([](Collection const& c) { return c.number(Op::modifications); }),
                               "The collection's modification counter (raised by every insertion and removal).")
        .def("create", onLoopCall([](Collection const& c, py::args args, py::kwargs kwargs) {
            // Turns Python's positional and keyword arguments into one list by the parameter names
            // and types copied when the Collection was made.
            Ptr<GenericIf> list = argumentList(c.parameterNames, c.parameterTypes, args, kwargs, c.name.c_str());
            // No key is passed: the argument list, in the value's place, is all the interface gets
            // to make the member from.
            return toPython(c.gi().attributeOp({c.id, Op::write}, nullptr, list));
        }), "Makes the member from its constructor arguments (or returns the existing one when they are equal) "
           "and returns it.")
        .def("delete", onLoopCall([](Collection const& c, py::handle k) {
            return toPython(c.gi().attributeOp({c.id, Op::del}, c.key(k), nullptr));
        }), py::arg("key"), "Removes the member with the key and returns it; None when there is none.")
        .def("__repr__", onLoopCall([](Collection const& c) {
            return "<Collection " + c.name + " of " + py::repr(c.owner).cast<std::string>() + ", " +
                   std::to_string(c.number(Op::count)) + " members>";
        }));

    initSubscription(m);
    initReplica(m);
    initServer(m);

    m.def("_hooks", &hooksIs, "Gives the core the package's class, enumeration and change factories.");
    // Bound without onLoopCall: it joins the loop's thread, which that thread cannot do for
    // itself.
    m.def("_stop_loop", &Loop::stop, "Closes every Server and Replica and ends the loop thread (at exit).");
    // Bound bare as well, since in the child there is no loop thread that could run it.
    m.def("_forked", &Loop::forkedChild, "Tells the core it runs in a forked child (os.register_at_fork).");
    // Making the property is one visit to the loop thread; the getter and setter it returns each
    // make their own at every access.
    m.def("attribute_property", onLoopCall(&attributeProperty), py::arg("descriptor"), py::arg("name"),
          py::arg("writable"),
          "A property reading (and, when writable, writing) the attribute through the generic interface.");
    m.def("collection", onLoopCall([](py::handle self, std::string const& name) {
        KivAttr const& a = attributeOf(entity(self), name);
        // Copies what later calls need from the attribute, so they skip the lookup by name.
        // reinterpret_borrow takes a reference of its own, as `self` is only lent for this call.
        return Collection{py::reinterpret_borrow<py::object>(self), a.id(), name, a.keyType(), a.parameterNames(),
                          a.parameterTypes()};
    }), "The collection attribute of an entity as a mapping.");
    m.def("create", onLoopCall([](py::handle self, std::string const& name, py::args args, py::kwargs kwargs) {
        EntityObject* e = entity(self);
        KivAttr const& a = attributeOf(e, name);
        // The text made from `name` (for "fan" it is "fanIs") is a temporary that lives until
        // argumentList() returns, so argumentList() must not keep the pointer.
        Ptr<GenericIf> list = argumentList(a.parameterNames(), a.parameterTypes(), args, kwargs, (name + "Is").c_str());
        return toPython(e->gi->attributeOp({a.id(), Op::write}, nullptr, list));
    }), "Makes a child or collection member from constructor arguments (code 0x80) and returns it.");
    m.def("delete", onLoopCall([](py::handle self, std::string const& name, py::object key) {
        EntityObject* e = entity(self);
        KivAttr const& a = attributeOf(e, name);
        Ptr<GenericIf const> k(fromPython(key, a.keyType()).ptr());
        return toPython(e->gi->attributeOp({a.id(), Op::del}, k, nullptr));
    }), py::arg("entity"), py::arg("name"), py::arg("key") = py::none(),
          "Removes a child (no key) or a collection member (code 0x81) and returns it, or None.");
    m.def("call", onLoopCall([](py::handle self, std::string const& name, py::args args) {
        EntityObject* e = entity(self);
        KivAttr const& a = attributeOf(e, name);
        Kiv::GenericIf::List list;
        // An operation's arguments are converted without a wanted type (null), so the Python value
        // alone decides what each becomes.
        for (py::handle h : args) list.queue.push_back(fromPython(h, nullptr));
        // The list goes where a read has its key, and this tells a call from a plain read: with no
        // arguments an empty list is passed, never null.
        Ptr<GenericIf const> key(GenericIf::List_::make(std::move(list)).ptr());
        return toPython(e->gi->attributeOp({a.id(), Op::read}, key, nullptr));
    }), "Calls an operation attribute with its arguments (code 0 with an argument list).");
    m.def("on_change", onLoopCall(&onChange), py::arg("entity"), py::arg("callback"),
          "Calls callback(entity, attribute, key) for every change of the entity; returns the Subscription.");
    m.def("to_dict", onLoopCall([](py::handle self) {
        DictVisitor v;
        // An exception out of the visitor ends the walk here, and the half-filled dict is dropped
        // with `v`.
        Hardware::Sb820::genericWalk(*entity(self)->gi, v);
        return v.result;
    }), "The entity's attributes, children and members as nested dicts (the generic walk).");
    m.def("dump", onLoopCall([](py::handle self, bool objectIds, bool membersByKey) {
        std::ostringstream out;
        Hardware::Sb820::genericDump(out, *entity(self)->gi, 0, {objectIds, membersByKey});
        return text(Kiv::String8(out.str()));
    }), py::arg("entity"), py::arg("object_ids") = true, py::arg("members_by_key") = false,
          "The generic dump of the entity, as text.");
    m.def("str_rep", onLoopCall([](py::handle self) { return text(entity(self)->gi->strRep()); }),
          "The entity's reference text (\"Kiv::Entity('sb820/fan0' #7)\").");
    m.def("descriptor_of", onLoopCall([](py::handle self) { return descriptorHandle(entity(self)->gi->valueType().ptr()); }),
          "The descriptor of the entity's type.");
    // Like the Descriptor methods this stays on the calling thread, as it touches only the
    // registry.
    m.def("descriptor", [](std::string const& name) { return descriptorHandle(named(name)); }, py::arg("qualified_name"),
          "The descriptor of a type by its qualified name; KeyError when none is registered.");
    m.def("registered", [] {
        py::list out;
        for (auto const& r : Kiv::IntrospectionReactor::global()->registeredTypes()) out.append(descriptorHandle(r.type.ptr()));
        return out;
    }, "The descriptors of every registered type, in registration order.");
    m.def("object_id", onLoopCall([](py::handle self) { return entity(self)->object->kivObjectId(); }),
          "The entity's process-wide object id (never reused).");
    // Takes the id and not the entity, since holding the entity's wrapper would keep alive what is
    // asked about.
    m.def("is_alive", [](Kiv::ObjectId id) {
        // What was let go of before this call ends first.
        return onLoopSettled([id] { return static_cast<bool>(Kiv::PtrInterface::kivObjectOfId(id)); });
    }, py::arg("object_id"),
          "Whether the object with that id still lives (and is held), once the releases asked for before this call "
          "have run.");
    m.def("live_objects", &liveWrappers, "How many entity objects (Python wrappers) are alive.");
    m.def("map_file", onLoopCall([](py::handle self, std::string const& path, py::object size, std::uint64_t offset) {
        Fru::Ham& ham = hamOf(self);
        // None means the window's own size. A given size has to fit 32 bits: 4096 is taken as it
        // is, while -1 or 2**32 makes the cast throw before the window is changed.
        std::uint32_t const bytes = size.is_none() ? ham.size() : size.cast<std::uint32_t>();
        // The new implementation goes straight into a counted pointer, which owns it from then on.
        // If its constructor throws, hamImplIs() is not reached and the window keeps what it had.
        ham.hamImplIs(Kiv::Ptr<Fru::HamImpl>(new Fru::FileHamImpl(ham.name(), path, bytes, offset)));
    }), py::arg("ham"), py::arg("path"), py::arg("size") = py::none(), py::arg("offset") = 0,
          "Serves the window with a mapping of the file (Fru::FileHamImpl).");
    m.def("map_memory", onLoopCall([](py::handle self, py::object size) {
        Fru::Ham& ham = hamOf(self);
        std::uint32_t const bytes = size.is_none() ? ham.size() : size.cast<std::uint32_t>();
        // Every call makes a new MemoryHamImpl; nothing here copies over bytes written through an
        // earlier one.
        ham.hamImplIs(Kiv::Ptr<Fru::HamImpl>(new Fru::MemoryHamImpl(ham.name(), bytes)));
    }), py::arg("ham"), py::arg("size") = py::none(), "Serves the window with zeroed memory (Fru::MemoryHamImpl).");
    // From here on read8 and write8 raise ValueError, until map_file or map_memory gives the
    // window an implementation again.
    m.def("unmap", onLoopCall([](py::handle self) { hamOf(self).hamImplIs(nullptr); }), py::arg("ham"),
          "Detaches the window's implementation.");
    m.def("read8", onLoopCall([](py::handle self, std::uint32_t offset) {
        // The counted copy keeps the implementation alive for the whole access, even if the window
        // were given another one meanwhile.
        Kiv::Ptr<Fru::HamImpl> impl = hamOf(self).hamImpl();
        if (!impl) throw py::value_error("the window has no implementation");
        // Starts at 0, so the result is defined even when read8() leaves it alone. As a uint8_t it
        // reaches Python as an int.
        std::uint8_t b = 0;
        impl->read8(offset, b);
        return b;
    }), py::arg("ham"), py::arg("offset"), "The byte at offset of the window, through its implementation.");
    // pybind11 checks the ranges before the body runs: a value of 255 passes, while 256 or -1 is
    // refused with TypeError and nothing is written.
    m.def("write8", onLoopCall([](py::handle self, std::uint32_t offset, std::uint8_t value) {
        Kiv::Ptr<Fru::HamImpl> impl = hamOf(self).hamImpl();
        if (!impl) throw py::value_error("the window has no implementation");
        impl->write8(offset, value);
    }), py::arg("ham"), py::arg("offset"), py::arg("value"), "Stores the byte at offset of the window.");
    m.def("library_version", [] { return Hardware::Sb820::libraryVersion(); }, "libHwSb820's version.");
}
