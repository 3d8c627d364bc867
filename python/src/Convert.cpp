/*
 * Carries values, texts, durations, argument lists and errors between the Kiv framework's generic
 * interfaces and Python. The value conversions choose their path by comparing type descriptor
 * pointers, with the common descriptors looked up once and kept. Python classes and enumerations
 * for the other types come from factories that hooksIs has to receive first, and are cached by
 * descriptor for the process. Argument lists are built by matching keyword names to positions and
 * then converting each entry with fromPython. Framework exceptions become instances of Python
 * classes that initExceptions must have created before the first one is mapped.
 */
#include "Convert.h"

#include <Kiv/Builtin.h>
#include <Kiv/Exception.h>
#include <Kiv/GenericIfRequests.h>
#include <Kiv/ValueGenericIf.h>

#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace hwsb820py {

// ---- texts: a Kiv text may hold any byte; undecodable bytes round-trip
// as surrogate escapes.

py::str text(Kiv::String8 const& s) {
    // The explicit length lets zero bytes inside the text through. A stray byte 0xFF becomes the
    // code point U+DCFF, which the reverse conversion turns back into 0xFF.
    PyObject* o = PyUnicode_DecodeUTF8(s.str().data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(o);
}

Kiv::String8 text(py::handle s) {
    if (!PyUnicode_Check(s.ptr())) throw py::type_error("expected str");
    // Only the surrogates that stand for escaped bytes can be encoded; any other lone surrogate,
    // such as U+D800, fails here with Python's own encoding error.
    PyObject* bytes = PyUnicode_AsEncodedString(s.ptr(), "utf-8", "surrogateescape");
    if (!bytes) throw py::error_already_set();
    Kiv::String8 out(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return out;
}

// ---- durations and addresses

std::chrono::milliseconds durationOf(py::handle seconds, std::chrono::milliseconds fallback, char const* what,
                                     bool aboveZero) {
    if (seconds.is_none()) return fallback;
    double const s = PyFloat_AsDouble(seconds.ptr());
    // -1.0 is both the failure mark and a possible input, so only a pending Python error tells
    // them apart; a real -1.0 goes on to the range check.
    if (s == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    // The upper limit keeps s * 1000 at 1e12 or less, well inside a long long, so the rounding
    // below cannot overflow.
    if (!std::isfinite(s) || s < 0 || s > 1e9 || (aboveZero && s == 0))
        throw py::value_error(std::string(what) + " is a number of seconds " + (aboveZero ? "above" : "from") +
                              " 0, not " + py::repr(seconds).cast<std::string>());
    // Less than a millisecond above zero is one.
    long long const ms = std::llround(s * 1000);
    // 0.0004 s rounds to 0 ms and is raised to 1, so a small positive wait does not turn into
    // none; an exact 0 stays 0.
    return std::chrono::milliseconds(ms == 0 && s > 0 ? 1 : ms);
}

std::string addressText(py::handle address) {
    // os.fspath returns a str or bytes unchanged, asks a path object for its text and raises
    // TypeError for anything else. Bytes therefore get this far and are refused by the next check.
    py::object given = py::module_::import("os").attr("fspath")(address);
    if (!py::isinstance<py::str>(given)) throw py::type_error("an address is a str (or a path), not bytes");
    return given.cast<std::string>();
}

// ---- the classes and enumerations the package makes

namespace {
// Held for the process, never destroyed: a Python reference released after
// the interpreter has finalised would touch freed memory.
py::object* classFactory = nullptr;
py::object* enumFactory = nullptr;
py::object* changeFactory = nullptr;
// Entries are never erased, so a descriptor keeps the Python class it was first given and class
// identity holds across calls.
std::unordered_map<KivType const*, py::object>& classes() {
    static auto* m = new std::unordered_map<KivType const*, py::object>();   // kept for the process
    return *m;
}
struct EnumMembers {
    py::object cls;
    std::unordered_map<std::uint32_t, py::object> byValue;
    std::unordered_map<std::string, std::uint32_t> byName;
};
std::unordered_map<KivType const*, EnumMembers>& enums() {
    static auto* m = new std::unordered_map<KivType const*, EnumMembers>();
    return *m;
}
} // namespace

// A second call replaces the factories in place, but classes and enumerations already cached keep
// coming from the earlier ones. The null test on classFactory stands for all three pointers, which
// are allocated together.
void hooksIs(py::object c, py::object e, py::object change) {
    if (!classFactory) {
        classFactory = new py::object();
        enumFactory = new py::object();
        changeFactory = new py::object();
    }
    *classFactory = std::move(c);
    *enumFactory = std::move(e);
    *changeFactory = std::move(change);
}

py::object changeClass() {
    if (!changeFactory) throw py::import_error("hwsb820 is not initialised: import hwsb820, not its core");
    return *changeFactory;
}

// The cache is asked before the factory is checked, and an entry is added only after the factory
// succeeds, so a call that raised is tried again next time.
py::object classFor(KivType const* type) {
    auto& m = classes();
    if (auto it = m.find(type); it != m.end()) return it->second;
    if (!classFactory) throw py::import_error("hwsb820 is not initialised: import hwsb820, not its core");
    py::object cls = (*classFactory)(descriptorHandle(type));
    m.emplace(type, cls);
    return cls;
}

namespace {
// The returned reference stays valid while other enumerations are added, because
// std::unordered_map does not move its elements when it rehashes.
EnumMembers& enumMembers(KivType const* type) {
    auto& m = enums();
    if (auto it = m.find(type); it != m.end()) return it->second;
    // The tables are filled in a local and entered in the map only when complete, so an exception
    // halfway leaves no partial entry behind.
    EnumMembers e;
    if (!enumFactory) throw py::import_error("hwsb820 is not initialised: import hwsb820, not its core");
    e.cls = (*enumFactory)(descriptorHandle(type));
    for (auto item : e.cls.attr("_value2member_map_").cast<py::dict>())
        e.byValue.emplace(item.first.cast<std::uint32_t>(), py::reinterpret_borrow<py::object>(item.second));
    // __members__ lists aliases as well, so two names of one number both resolve here, while the
    // table by value holds one member per number. The cast to py::dict copies the read-only
    // mapping into a real dict.
    for (auto item : e.cls.attr("__members__").cast<py::dict>())
        e.byName.emplace(item.first.cast<std::string>(), item.second.attr("value").cast<std::uint32_t>());
    return m.emplace(type, std::move(e)).first->second;
}
} // namespace

py::object enumFor(KivType const* type) { return enumMembers(type).cls; }

// ---- builtin descriptors, looked up once

namespace {
struct Builtins {
    KivType const* boolType = Kiv::Builtin<bool>::_fwkType();
    KivType const* u32Type = Kiv::Builtin<unsigned int>::_fwkType();
    KivType const* nameType = Kiv::Builtin<Kiv::Name>::_fwkType();
    KivType const* stringType = Kiv::Builtin<Kiv::String8>::_fwkType();
    KivType const* listType = GenericIf::List::_fwkType();
};
// Built on the first conversion rather than at load time, so the descriptors are not asked for
// during static initialisation.
Builtins const& builtins() {
    static Builtins const b;
    return b;
}
} // namespace

// ---- generic to Python

Kiv::PtrInterface* objectOf(GenericIf const& gi) {
    // Two kinds of interface refer to an object; a null result is how toPython and wrap recognise
    // a plain value.
    if (auto const* e = dynamic_cast<Kiv::GenericIfEntity const*>(&gi)) return e->ptrInterface();
    if (auto const* p = dynamic_cast<Kiv::GenericIfPtrInterface const*>(&gi)) return p->ptrInterface();
    return nullptr;
}


py::object toPython(GenericIf const* gi) {
    if (!gi) return py::none();
    Builtins const& b = builtins();
    // The counted pointer holds the descriptor for the whole call, while the raw one is used for
    // the identity tests.
    Ptr<KivType const> const type = gi->valueType();
    KivType const* t = type.ptr();
    // valuePtr gives an untyped pointer, so each cast below depends on the descriptor test in
    // front of it.
    if (t == b.u32Type) return py::int_(*static_cast<unsigned int const*>(gi->valuePtr(type)));
    if (t == b.boolType) return py::bool_(*static_cast<bool const*>(gi->valuePtr(type)));
    if (t == b.nameType || t == b.stringType) return text(*static_cast<Kiv::String8 const*>(gi->valuePtr(type)));
    if (t && t->isEnumType()) {
        std::uint32_t const v = *static_cast<std::uint32_t const*>(gi->valuePtr(type));
        EnumMembers& e = enumMembers(t);
        if (auto it = e.byValue.find(v); it != e.byValue.end()) return it->second;
        return py::int_(v);   // a number the enumeration has no member for (a replica may hold one)
    }
    // Elements are converted recursively, so a nested list becomes a nested tuple and a null
    // element becomes None.
    if (t == b.listType) {
        auto const& list = static_cast<GenericIf::List const*>(gi->valuePtr(type))->queue;
        py::tuple out(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) out[i] = toPython(list[i].ptr());
        return out;
    }
    // An object goes through the identity map, so the same entity gives the same Python object
    // each time; what remains is held in a Value object. The const_cast is there because the
    // counted pointer takes a non-const interface.
    if (objectOf(*gi)) return wrap(Ptr<GenericIf>(const_cast<GenericIf*>(gi)));
    return makeValue(Ptr<GenericIf>(const_cast<GenericIf*>(gi)));
}

py::object toPython(Ptr<GenericIf> const& gi) { return toPython(gi.ptr()); }

// ---- Python to generic


namespace {
std::string typeNameOf(KivType const* t) {
    if (!t) return "a value";
    return (t->qualifiedName().empty() ? t->name() : t->qualifiedName()).str();
}
[[noreturn]] void wrongKind(py::handle value, KivType const* t) {
    throw py::type_error("cannot give " + py::str(py::type::of(value).attr("__name__")).cast<std::string>() + " as " +
                         typeNameOf(t));
}
} // namespace

// None gives null for any wanted type, and Entity and Value objects pass through without being
// compared with t. Texts, bools and ints are then tried in that order, and whatever is left, such
// as a float, raises TypeError.
Ptr<GenericIf> fromPython(py::handle value, KivType const* t) {
    if (value.is_none()) return nullptr;
    PyObject* o = value.ptr();
    if (isEntity(o)) return Ptr<GenericIf>(reinterpret_cast<EntityObject*>(o)->gi);
    if (Ptr<GenericIf> v = valueOfPyValue(value)) return v;
    Builtins const& b = builtins();
    if (PyUnicode_Check(o)) {
        Kiv::String8 s = text(value);
        // With no wanted type a str becomes a Name, not a String8. The null case ends here, so the
        // lines below may dereference t.
        if (t == b.nameType || !t) return Kiv::ValueGenericIf<Kiv::Name>::make(b.nameType, Kiv::Name(s), false);
        if (t == b.stringType) return Kiv::ValueGenericIf<Kiv::String8>::make(b.stringType, std::move(s), false);
        // An enumerator's registered name, whether or not its type reads texts;
        // any other text goes to the type's reader, which refuses it its way.
        if (t->isEnumType()) {
            EnumMembers& e = enumMembers(t);
            if (auto it = e.byName.find(s.str()); it != e.byName.end())
                return t->genericIf(static_cast<void const*>(&it->second), false);
        }
        return t->genericIfFromText(s, false);
    }
    // Python's bool is a subclass of int, so it must be tested before the int branch. A True
    // wanted as an unsigned int still falls through and becomes 1.
    if (PyBool_Check(o) && (t == b.boolType || !t)) return Kiv::boolIf(o == Py_True, false);
    if (PyLong_Check(o) && (!t || t == b.u32Type || t->isEnumType() || t == b.boolType)) {
        // An int is not taken for a bool: 1 raises TypeError where True is accepted.
        if (t == b.boolType) wrongKind(value, t);
        int overflow = 0;
        long long const v = PyLong_AsLongLongAndOverflow(o, &overflow);
        // Both 4294967296 and -1 fail this test and go to the text reader below as their decimal
        // digits. An int too large for a long long only sets overflow and leaves no Python error
        // pending.
        if (overflow == 0 && v >= 0 && v <= 0xFFFFFFFFll) {
            std::uint32_t const u = static_cast<std::uint32_t>(v);
            // A number the enumeration has no member for is refused as its
            // text reader refuses it (the enumeration's range error).
            if (t && t->isEnumType() && enumMembers(t).byValue.count(u))
                return t->genericIf(static_cast<void const*>(&u), false);
            if (!t || !t->isEnumType()) return Kiv::u32If(u, false);
        }
        // Out of range: the type's own reader refuses it with its own text.
        KivType const* reader = t ? t : b.u32Type;
        return reader->genericIfFromText(text(py::str(value)), false);
    }
    wrongKind(value, t);
}

// Builds a list in parameter order. Positional values fill the first places, keywords are put at
// the index of their name, and conversion starts only after all names have been checked.
Ptr<GenericIf> argumentList(std::vector<Kiv::String8> const& names, std::vector<Kiv::String8> const& types,
                            py::args const& args, py::kwargs const& kwargs, char const* what) {
    // These handles are borrowed: args and kwargs keep the objects alive until the conversion is
    // done.
    std::vector<py::handle> given(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) given[i] = args[i];
    for (auto item : kwargs) {
        Kiv::String8 const name = text(item.first);
        std::size_t i = 0;
        while (i < names.size() && names[i] != name) ++i;
        if (i == names.size())
            throw py::type_error(std::string(what) + "() got an unexpected keyword argument '" + name.str() + "'");
        // A place is taken if a positional value or an earlier keyword filled it; a null handle
        // left by an earlier resize is still free.
        if (i < given.size() && given[i]) throw py::type_error(std::string(what) + "() got multiple values for argument '" + name.str() + "'");
        // With parameters a, b, c and a call f(1, c=3), the vector grows from one place to three
        // and the place of b stays null.
        if (i >= given.size()) given.resize(i + 1);
        given[i] = item.second;
    }
    Kiv::GenericIf::List list;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // Positional values beyond the declared parameters are not dropped: they are converted by
        // their own kind, with no wanted type, and stay in the list.
        KivType const* t = i < types.size() ? KivType::named(types[i]) : nullptr;
        // A gap left by keywords is a missing argument: the request refuses it by name.
        list.queue.push_back(given[i] ? fromPython(given[i], t) : nullptr);
    }
    return Ptr<GenericIf>(GenericIf::List_::make(std::move(list)).ptr());
}

// ---- errors

namespace {
// One row per mirrored exception class: its Python name and text, and the
// test of the framework's class. The most derived classes have no common
// base but Kiv::Exception, so the order does not matter; the base is last.
template <class E>
bool is(Kiv::Exception const& e) {
    // The cast also matches classes derived from E, so a framework exception without a row of its
    // own can still match the row of its parent.
    return dynamic_cast<E const*>(&e) != nullptr;
}
struct Mirrored {
    char const* name;
    char const* doc;
    bool (*matches)(Kiv::Exception const&);
    PyObject* cls = nullptr;   // held by the module for the process
};
// classOf takes the first match, so a row for a class derived from another row's class has to
// stand before it. The array is not const because initExceptions fills in cls.
Mirrored mirrored[] = {
    {"RangeException", "A bad number or text of a value, text after a value, or \"null ValidPtr\".",
     is<Kiv::RangeException>},
    {"NameInUseException", "Re-creating a collection member or child with other arguments.",
     is<Kiv::NameInUseException>},
    {"InternalException",
     "An internal-consistency failure (a driver used against its direction); carries condition, source, line and "
     "function.", is<Kiv::InternalException>},
    {"EntityIdUnavailableException", "An entity id cannot be had.", is<Kiv::EntityIdUnavailableException>},
    {"AttrLogRecordException", "A malformed attribute-log record.", is<Kiv::AttrLogRecordException>},
    {"AttrLogEntityException", "An attribute-log record for a bad entity.", is<Kiv::AttrLogEntityException>},
    {"ConstException", "A change asked of a constant (read-only) view.", is<Kiv::ConstException>},
    {"BadIndexAttrException", "A key given for an attribute that takes none; the attribute's name.",
     is<Kiv::BadIndexAttrException>},
    {"OpNotSupportedException", "An operation the attribute does not support (writing a read-only attribute).",
     is<Kiv::OpNotSupportedException>},
    {"TypeException", "A missing or mistyped argument, key or value; the name of what was missing or given.",
     is<Kiv::TypeException>},
    {"UnknownArgException", "More arguments than the operation takes.", is<Kiv::UnknownArgException>},
    {"UnknownAttrException", "An attribute the object does not answer.", is<Kiv::UnknownAttrException>},
};
PyObject* baseClass = nullptr;

// An exception that matches no row is raised as the base class, so catching hwsb820.Exception in
// Python covers it as well.
PyObject* classOf(Kiv::Exception const& e) {
    for (Mirrored const& m : mirrored)
        if (m.matches(e)) return m.cls;
    return baseClass;
}

// Makes the instance first and attaches the details to it, because raising by class and text alone
// would leave no object to carry the attributes.
void setPython(Kiv::Exception const& e) {
    PyObject* cls = classOf(e);
    py::str message = text(e.message());
    PyObject* instance = PyObject_CallOneArg(cls, message.ptr());
    // A failed construction has already set its own Python error, which is left to stand.
    if (!instance) return;
    auto set = [instance](char const* name, py::object v) { PyObject_SetAttrString(instance, name, v.ptr()); };
    set("exception_ids", py::int_(e.exceptionIds().bits()));
    if (auto const* internal = dynamic_cast<Kiv::InternalException const*>(&e)) {
        set("condition", text(internal->condition()));
        set("source", text(internal->source()));
        set("line", py::int_(internal->line()));
        set("function", text(internal->function()));
    }
    // PyErr_SetObject takes its own reference, so the one from the construction is released
    // afterwards.
    PyErr_SetObject(cls, instance);
    Py_DECREF(instance);
}

PyObject* define(py::module_& m, char const* name, PyObject* base, char const* doc) {
    // Python requires a dotted name here and takes __module__ from the part before the last dot,
    // so users see hwsb820.RangeException although the class is added to m.
    std::string const qualified = std::string("hwsb820.") + name;
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
    if (!cls) throw py::error_already_set();
    m.add_object(name, py::reinterpret_borrow<py::object>(cls));
    return cls;   // the module holds it for the process
}
} // namespace

// The base has to exist before the loop, which passes it as the parent of each mirrored class. A
// new row in the table needs no further registration.
void initExceptions(py::module_& m) {
    baseClass = define(m, "Exception", PyExc_Exception,
                       "A refusal of the library or its framework; str() is the exact text. Every class below "
                       "derives from it.");
    for (Mirrored& e : mirrored) e.cls = define(m, e.name, baseClass, e.doc);
    // Only Kiv::Exception is caught; anything else leaves the lambda, and pybind11 offers it to
    // the next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (Kiv::Exception const& e) {
            setPython(e);
        }
    });
}

void setPythonError(Kiv::Exception const& e) { setPython(e); }

// The bare throw needs an exception being handled: called outside a catch block it ends the
// process.
void setPythonError() noexcept {
    try {
        throw;
    } catch (py::error_already_set& e) {
        // Puts back the original Python error with its type and traceback instead of wrapping it
        // in a new one.
        e.restore();
    } catch (Kiv::Exception const& e) {
        setPython(e);
    } catch (py::builtin_exception const& e) {
        // Covers pybind11's own types such as py::type_error, which set their matching Python
        // class. They derive from std::exception, so this handler must come before the next one or
        // they would all turn into RuntimeError.
        e.set_error();
    } catch (std::exception const& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
    }
}

} // namespace hwsb820py
