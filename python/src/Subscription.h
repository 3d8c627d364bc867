// hwsb820py::Subscription: a Python callable told of changes as
// callback(entity, attribute, key), made by Entity.on_change (the generic
// observer of one entity) and Replica.on_change (every change of a
// replica's tree, as its client reports them).
//
// Guarantees:
//   - the callable runs where the change runs (the loop thread once the
//     package has one), during the change, with the GIL held;
//   - an exception it raises never reaches the change: it goes to
//     sys.unraisablehook and to last_error;
//   - after cancel() it is never called again, even by a delivery under
//     way; it may cancel or drop its own subscription while it runs.
//
// Ownership: the Python object owns this; the entity's Python object (or
// the Replica) keeps that object, so a subscription lives as long as what
// it was made on, or until cancel().
//
// WARNING: used with the GIL held.
#pragma once

#include "Convert.h"

#include <functional>
#include <unordered_map>

namespace hwsb820py {

struct Subscription {
    PyObject* self = nullptr;   // its Python object (borrowed: that object owns this)
    py::object callback;
    py::object lastError;
    // Detaches it from what it listens to; run once, with the GIL held.
    std::function<void()> ender;
    // An entity's subscription: the entity's interface and its attributes'
    // names, looked up once each.
    Ptr<GenericIf> gi;
    std::unordered_map<Kiv::AttributeId, py::object> names;

    bool active() const { return static_cast<bool>(ender); }
    void cancel();
    // Calls the callable; what it raises is kept, not thrown.
    void call(py::handle entity, py::handle attribute, py::handle key);
    py::object nameOf(Kiv::AttributeId id);
    ~Subscription() { cancel(); }

    // For the cycle collector (the callable may hold what holds this).
    int traverse(visitproc visit, void* arg) const {
        Py_VISIT(callback.ptr());
        Py_VISIT(lastError.ptr());
        return 0;
    }
    void clear() {
        cancel();
        callback = py::object();
        lastError = py::object();
    }
};

// A new subscription of `callback` and its Python object; its ender is the
// caller's to set.
std::pair<py::object, Subscription*> subscriptionIs(py::object callback);
// Entity.on_change: the callable as a generic observer of the entity.
py::object onChange(py::handle entity, py::object callback);
void initSubscription(py::module_& m);

} // namespace hwsb820py
