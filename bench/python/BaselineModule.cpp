// _hwsb820_baseline: the floors of the Python benchmark, bound with pybind11
// the plain way: a struct whose field is read as an attribute, and a call
// from C++ of a Python callable with three arguments, as a change's
// delivery makes one.
#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {
struct Plain {
    unsigned int offset = 3;
};
} // namespace

PYBIND11_MODULE(_hwsb820_baseline, m) {
    m.doc() = "Baselines of the hwsb820 Python benchmark.";
    py::class_<Plain>(m, "Plain", "A plain bound struct.").def(py::init<>()).def_readwrite("offset", &Plain::offset);
    m.def("call", [](py::object const& callback, py::object const& a, py::object const& b, py::object const& c) {
        callback(a, b, c);
    }, "Calls callback(a, b, c) once from C++.");
}
