#include "Subscription.h"

#include "Loop.h"

#include <Kiv/NotifieeConst.h>

#include <memory>
#include <utility>

namespace hwsb820py {

namespace {

// The generic observer behind an entity's subscription. It holds no Python
// object: the last reference to it may go with a delivery's snapshot,
// where the GIL is not held.
class Observer final : public GenericIf::NotifieeConst {
public:
    Subscription* owner = nullptr;   // cleared, with the GIL held, when the subscription ends
    void onAttribute(Kiv::AttributeId id) override { deliver(id, nullptr); }
    void onAttribute(Kiv::AttributeId id, Ptr<GenericIf const> const& key) override { deliver(id, key.ptr()); }

private:
    void deliver(Kiv::AttributeId id, GenericIf const* key);
};

void Observer::deliver(Kiv::AttributeId id, GenericIf const* key) {
    // In local use the changer holds the GIL already; on the loop a change
    // that came from a socket does not.
    bool const held = PyGILState_Check();
    PyGILState_STATE state{};
    if (!held) state = PyGILState_Ensure();
    if (Subscription* s = owner) {
        try {
            py::object keep = py::reinterpret_borrow<py::object>(s->self);   // it may drop itself
            py::object e = wrap(s->gi);
            py::object name = s->nameOf(id);
            py::object k = key ? toPython(key) : py::none();
            s->call(e, name, k);
        } catch (py::error_already_set& e) {
            e.discard_as_unraisable("hwsb820: a change for a subscription");
        } catch (...) {
            setPythonError();
            PyErr_WriteUnraisable(nullptr);
        }
    }
    if (!held) PyGILState_Release(state);
}

} // namespace

void Subscription::cancel() {
    if (std::function<void()> end = std::move(ender)) {
        ender = nullptr;
        end();
    }
    releaseOnLoop(std::move(gi));
}

void Subscription::call(py::handle entity, py::handle attribute, py::handle key) {
    if (!ender || !callback) return;
    py::object keep = py::reinterpret_borrow<py::object>(self);   // the callable may drop it
    py::object cb = callback;
    PyObject* args[] = {entity.ptr(), attribute.ptr(), key.ptr()};
    PyObject* r = PyObject_Vectorcall(cb.ptr(), args, 3, nullptr);
    if (r) {
        Py_DECREF(r);
        return;
    }
    // Never to the caller of the change: reported for this subscription.
    py::error_already_set e;
    lastError = e.value();
    e.discard_as_unraisable(cb);
}

py::object Subscription::nameOf(Kiv::AttributeId id) {
    if (auto it = names.find(id); it != names.end()) return it->second;
    Ptr<KivType const> t = gi->valueType();
    KivAttr const* a = t ? t->attribute(id) : nullptr;
    py::object n = a ? py::object(text(a->name())) : py::object(py::int_(id));
    names.emplace(id, n);
    return n;
}

std::pair<py::object, Subscription*> subscriptionIs(py::object callback) {
    if (!PyCallable_Check(callback.ptr())) throw py::type_error("on_change needs a callable");
    auto s = std::make_unique<Subscription>();
    s->callback = std::move(callback);
    Subscription* raw = s.get();
    py::object sub = py::cast(std::move(s));
    raw->self = sub.ptr();
    return {sub, raw};
}

py::object onChange(py::handle self, py::object callback) {
    EntityObject* e = asEntity(self);
    auto [sub, s] = subscriptionIs(std::move(callback));
    s->gi = Ptr<GenericIf>(e->gi);
    Ptr<Observer> o(new Observer);
    o->owner = s;
    o->isRegisteredNotifieeIs(true);
    o->notifierIs(Ptr<Kiv::PtrInterface const>(e->gi));
    s->ender = [o]() {
        o->owner = nullptr;
        // Unbound where entities are touched; until then it tells no one.
        Loop::post([o] {
            o->isRegisteredNotifieeIs(false);
            o->notifierIs(nullptr);
        });
    };
    // The entity's object keeps its subscriptions (ended ones are let go here).
    py::list kept;
    if (e->subscriptions)
        for (py::handle h : py::reinterpret_borrow<py::list>(e->subscriptions))
            if (h.cast<Subscription&>().active()) kept.append(h);
    kept.append(sub);
    PyObject* old = e->subscriptions;
    e->subscriptions = kept.release().ptr();
    Py_XDECREF(old);
    return sub;
}

void initSubscription(py::module_& m) {
    py::class_<Subscription>(m, "Subscription", collected<Subscription>(),
                             "A callable observing changes, made by Entity.on_change or Replica.on_change. It stays "
                             "registered until cancel() (or the end of a with block) or until what it was made on "
                             "(the entity's Python object, or the Replica) is gone.")
        .def("cancel", &Subscription::cancel, "Ends the subscription; the callable is not called again.")
        .def_property_readonly("active", &Subscription::active, "Whether the callable is still called.")
        .def_property_readonly("last_error", [](Subscription const& s) { return s.lastError ? s.lastError : py::none(); },
                               "The last exception the callable raised (it never reaches the changer), or None.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Subscription& s, py::args) { s.cancel(); });
}

} // namespace hwsb820py
