// The core Entity type: one Python object per live wrapped entity (an
// identity map from the entity to its object, kept while the object lives).
// The object holds a counted generic interface of its entity, so a Python
// reference keeps the entity alive as a Kiv::Ptr does; it also holds the
// subscriptions made on it, visible to Python's cycle collector.
//
// Construction from Python (Sb820Config("sb820")) goes through the class's
// descriptor: its generic construction from arguments.
#include "Convert.h"
#include "Loop.h"

#include <Kiv/Exception.h>

#include <structmember.h>

#include <unordered_map>

namespace hwsb820py {

PyTypeObject* entityType = nullptr;

namespace {

std::unordered_map<Kiv::PtrInterface const*, PyObject*>& identity() {
    static auto* m = new std::unordered_map<Kiv::PtrInterface const*, PyObject*>();   // for the process
    return *m;
}

// A new object of class `cls` holding `gi`, entered in the identity map.
PyObject* make(PyTypeObject* cls, Ptr<GenericIf> gi, Kiv::PtrInterface* object) {
    PyObject* self = cls->tp_alloc(cls, 0);
    if (!self) return nullptr;
    auto* e = reinterpret_cast<EntityObject*>(self);
    e->gi = gi.ptr();
    gi.ptr()->newRef();
    e->object = object;
    e->subscriptions = nullptr;
    e->weakrefs = nullptr;
    identity()[object] = self;
    return self;
}

KivType const* descriptorOfClass(PyTypeObject* cls) {
    return descriptorOf(py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(cls)).attr("descriptor"));
}

PyObject* entityNew(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    try {
        return onLoop([&] {
            KivType const* type = descriptorOfClass(cls);
            py::args a = py::reinterpret_borrow<py::args>(args);
            py::kwargs k = kwargs ? py::reinterpret_borrow<py::kwargs>(kwargs) : py::kwargs();
            Ptr<GenericIf> list = argumentList(type->constructorArgNames(), type->constructorArgTypes(), a, k,
                                               type->name().charPtr());
            Ptr<GenericIf> gi;
            try {
                gi = type->genericIf(list.ptr(), false);
            } catch (Kiv::RangeException const& e) {
                // The descriptor has no construction from arguments.
                if (e.message() != "null ValidPtr") throw;
                throw py::type_error("cannot create a " + type->qualifiedName().str() +
                                     " from Python: its type offers no construction from arguments");
            }
            Kiv::PtrInterface* object = objectOf(*gi);
            if (!object) throw py::type_error(type->qualifiedName().str() + " made no object");
            PyObject* self = make(cls, std::move(gi), object);
            if (!self) throw py::error_already_set();
            return py::reinterpret_steal<py::object>(self);
        }).release().ptr();
    } catch (...) {
        setPythonError();
        return nullptr;
    }
}

int entityTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(reinterpret_cast<EntityObject*>(self)->subscriptions);
    return 0;
}

int entityClear(PyObject* self) {
    Py_CLEAR(reinterpret_cast<EntityObject*>(self)->subscriptions);
    return 0;
}

void entityDealloc(PyObject* self) {
    auto* e = reinterpret_cast<EntityObject*>(self);
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (e->weakrefs) PyObject_ClearWeakRefs(self);
    auto& m = identity();
    if (auto it = m.find(e->object); it != m.end() && it->second == self) m.erase(it);
    // The subscriptions go first, so that the entity's own end (when this
    // was its last holder) is not announced to them.
    Py_CLEAR(e->subscriptions);
    // Its last reference may end the entity: that happens where entities
    // are touched, now or on the loop.
    if (GenericIf* gi = std::exchange(e->gi, nullptr)) {
        try {
            Loop::post([gi] { gi->deleteRef(); });
        } catch (...) {
            setPythonError();
            PyErr_WriteUnraisable(nullptr);
        }
    }
    type->tp_free(self);
    Py_DECREF(type);
}

Py_hash_t entityHash(PyObject* self) {
    return static_cast<Py_hash_t>(reinterpret_cast<std::uintptr_t>(reinterpret_cast<EntityObject*>(self)->object) >> 4);
}

PyObject* entityCompare(PyObject* a, PyObject* b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !isEntity(b)) Py_RETURN_NOTIMPLEMENTED;
    bool const same = reinterpret_cast<EntityObject*>(a)->object == reinterpret_cast<EntityObject*>(b)->object;
    return PyBool_FromLong((op == Py_EQ) == same);
}

PyMemberDef entityMembers[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(EntityObject, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

} // namespace

std::size_t liveWrappers() { return identity().size(); }

py::object wrap(Ptr<GenericIf> const& gi) {
    if (!gi) return py::none();
    Kiv::PtrInterface* object = objectOf(*gi);
    if (!object) throw py::type_error("not an entity's generic interface");
    auto& m = identity();
    if (auto it = m.find(object); it != m.end()) return py::reinterpret_borrow<py::object>(it->second);
    Ptr<KivType const> type = gi->valueType();
    py::object cls = classFor(type.ptr());
    PyObject* self = make(reinterpret_cast<PyTypeObject*>(cls.ptr()), gi, object);
    if (!self) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(self);
}

void initEntityType(py::module_& m) {
    static PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>("The Python object of one entity (or reactor) of any registered type.\n\n"
                                      "Holds a counted reference to its entity, as a Kiv::Ptr does: the entity "
                                      "lives at least as long as this object.")},
        {Py_tp_new, reinterpret_cast<void*>(&entityNew)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&entityDealloc)},
        {Py_tp_traverse, reinterpret_cast<void*>(&entityTraverse)},
        {Py_tp_clear, reinterpret_cast<void*>(&entityClear)},
        {Py_tp_hash, reinterpret_cast<void*>(&entityHash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&entityCompare)},
        {Py_tp_members, entityMembers},
        {0, nullptr},
    };
    static PyType_Spec shape = {"hwsb820._hwsb820.Entity", sizeof(EntityObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, slots};
    PyObject* type = PyType_FromSpec(&shape);
    if (!type) throw py::error_already_set();
    entityType = reinterpret_cast<PyTypeObject*>(type);
    m.add_object("Entity", py::reinterpret_borrow<py::object>(type));   // the module and entityType hold it
}

} // namespace hwsb820py
