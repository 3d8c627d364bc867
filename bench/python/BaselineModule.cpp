// _hwsb820_baseline: the floors of the Python benchmark, bound with pybind11
// the plain way: a struct whose field is read as an attribute, a call from
// C++ of a Python callable with three arguments, as a change's delivery
// makes one, and a read handed to a thread of its own that takes the GIL,
// as a call through hwsb820's loop thread is.
#include <pybind11/pybind11.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace py = pybind11;

namespace {
struct Plain {
    unsigned int offset = 3;
};

// One worker thread; read() hands it the read and waits with the GIL
// released, the worker takes the GIL to run it.
class Handoff {
public:
    Handoff() : worker_([this] { work(); }) {}
    ~Handoff() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        py::gil_scoped_release released;
        worker_.join();
    }
    unsigned int read(Plain const& p) {
        unsigned int value = 0;
        bool finished = false;
        std::condition_variable done;
        py::gil_scoped_release released;
        std::unique_lock<std::mutex> lock(mutex_);
        task_ = [&] {
            py::gil_scoped_acquire gil;
            value = p.offset;
        };
        doneSignal_ = [&] {
            finished = true;
            done.notify_one();
        };
        wake_.notify_one();
        done.wait(lock, [&] { return finished; });
        return value;
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || task_; });
            if (stopping_) return;
            std::function<void()> task = std::move(task_);
            task_ = nullptr;
            lock.unlock();
            task();
            lock.lock();
            doneSignal_();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> task_, doneSignal_;
    bool stopping_ = false;
    std::thread worker_;
};
} // namespace

PYBIND11_MODULE(_hwsb820_baseline, m) {
    m.doc() = "Baselines of the hwsb820 Python benchmark.";
    py::class_<Plain>(m, "Plain", "A plain bound struct.").def(py::init<>()).def_readwrite("offset", &Plain::offset);
    m.def("call", [](py::object const& callback, py::object const& a, py::object const& b, py::object const& c) {
        callback(a, b, c);
    }, "Calls callback(a, b, c) once from C++.");
    py::class_<Handoff>(m, "Handoff", "A worker thread that runs reads handed to it, holding the GIL.")
        .def(py::init<>())
        .def("read", &Handoff::read, "Reads plain.offset on the worker; waits with the GIL released.");
}
