// Conversions between the generic interface's values and Python objects,
// and the error mapping, shared by the module's parts.
//
// Python to generic: None is a null interface; an Entity or Value object
// gives its own interface; a str is read with the wanted type's text reader
// (genericIfFromText), except for names and strings, which it is; an int is
// an unsigned 32-bit value or an enumeration's number; a bool a bool.
// Generic to Python: bool, int and str for the builtins, an IntEnum member
// for an enumeration (a plain int for a number it has no member for), an
// Entity object for a reference, a Value object for any other value.
//
// WARNING: every function here runs with the GIL held, on the thread that
// owns the entities (Loop.h).
#pragma once

#include <Kiv/Exception.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/Ptr.h>

#include <pybind11/pybind11.h>

#include <chrono>
#include <string>

namespace hwsb820py {

namespace py = pybind11;
using Kiv::GenericIf;
using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;

// The core Entity type (a C type, so that its instances own their interface
// and their subscriptions directly); made by initEntityType.
struct EntityObject {
    PyObject_HEAD
    GenericIf* gi;                  // counted reference, never null once made
    Kiv::PtrInterface* object;      // what gi wraps: the key of the identity map
    PyObject* subscriptions;        // a list, or null
    PyObject* weakrefs;
};
extern PyTypeObject* entityType;
void initEntityType(py::module_& m);

inline bool isEntity(PyObject* o) { return PyObject_TypeCheck(o, entityType); }
inline EntityObject* asEntity(py::handle o) {
    if (!isEntity(o.ptr())) throw py::type_error("expected an hwsb820 entity");
    return reinterpret_cast<EntityObject*>(o.ptr());
}

// The one Python object of an entity while it lives (made on first use).
py::object wrap(Ptr<GenericIf> const& gi);
// The wrapped object of an entity or reactor interface, or null for a value.
Kiv::PtrInterface* objectOf(GenericIf const& gi);
std::size_t liveWrappers();

py::object toPython(Ptr<GenericIf> const& gi);
py::object toPython(GenericIf const* gi);
// `type` may be null: the object then has to say what it is.
Ptr<GenericIf> fromPython(py::handle value, KivType const* type);
// An argument list of `args` (positional) and `kwargs` (by parameter name)
// for the parameters named and typed (type names as registered).
Ptr<GenericIf> argumentList(std::vector<Kiv::String8> const& names, std::vector<Kiv::String8> const& types,
                            py::args const& args, py::kwargs const& kwargs, char const* what);

py::str text(Kiv::String8 const& s);
Kiv::String8 text(py::handle s);
// Seconds given from Python as a duration; None is `fallback`. Refuses a
// negative or not finite number (and 0 when `aboveZero`), naming `what`.
std::chrono::milliseconds durationOf(py::handle seconds, std::chrono::milliseconds fallback, char const* what,
                                     bool aboveZero = false);
// An address given as str or os.PathLike, as text.
std::string addressText(py::handle address);

// Sets the current C++ exception (inside a catch) as the Python error it
// maps to, for the module's C-level functions; pybind11 functions get the
// same mapping from the registered translator.
void setPythonError() noexcept;
void setPythonError(Kiv::Exception const& e);
void initExceptions(py::module_& m);

// A pybind11 class whose instances the cycle collector sees through:
// T::traverse(visit, arg) visits the Python objects an instance holds,
// T::clear() lets go of them.
template <class T>
py::custom_type_setup collected() {
    return py::custom_type_setup([](PyHeapTypeObject* heap) {
        PyTypeObject* type = &heap->ht_type;
        type->tp_flags |= Py_TPFLAGS_HAVE_GC;
        type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) {
            Py_VISIT(Py_TYPE(self));
            auto* instance = reinterpret_cast<py::detail::instance*>(self);
            if (!instance->get_value_and_holder().holder_constructed()) return 0;
            return py::cast<T const&>(py::handle(self)).traverse(visit, arg);
        };
        type->tp_clear = [](PyObject* self) {
            auto* instance = reinterpret_cast<py::detail::instance*>(self);
            if (instance->get_value_and_holder().holder_constructed()) py::cast<T&>(py::handle(self)).clear();
            return 0;
        };
    });
}

// The module's other parts, each in its file: Replica (with its Changes
// and the ConnectionError and TimeoutError classes), Server.
void initReplica(py::module_& m);
void initServer(py::module_& m);

// The hooks the package's __init__ gives: the class of a descriptor's
// entities, the IntEnum of an enumeration, and the class of a replica's
// changes (Change(entity, attribute, key, attribute_id, text)).
py::object classFor(KivType const* type);
py::object enumFor(KivType const* type);
py::object changeClass();
void hooksIs(py::object classFactory, py::object enumFactory, py::object changeClass);
// A Descriptor object (Module.cpp) naming the type.
py::object descriptorHandle(KivType const* type);
KivType const* descriptorOf(py::handle descriptor);
// A Value object holding a value interface; the interface a Value object
// holds, or null for anything else.
py::object makeValue(Ptr<GenericIf> gi);
Ptr<GenericIf> valueOfPyValue(py::handle value);

} // namespace hwsb820py
