// hwsb820.Server: a configuration built in Python, served to any number of
// replicas by the library's Hardware::Sb820::ConfigServer on the package's
// loop.
//
// Guarantees:
//   - from the first Server on, the configuration (like every entity)
//     belongs to the loop thread: Python's calls on it run there;
//   - an address that cannot be served is refused with the library's text
//     and nothing is left listening: the addresses served already are
//     closed again (their sockets removed);
//   - each line of its log (a replica served, dropped, refused) goes to the
//     callable given, or to the logger "hwsb820" at level INFO, on the loop
//     thread with the GIL held; what the callable raises goes to
//     sys.unraisablehook;
//   - the server stops (its sockets removed, its replicas dropped) on
//     close(), when the Server goes, or at exit.
//
// Ownership: the Python object holds the configuration's object and the
// server; the server holds the configuration.
//
// WARNING: with the GIL held.
#include "Convert.h"
#include "Loop.h"

#include "entities/Sb820Config.h"
#include "replication/ConfigServer.h"
#include "replication/ServiceAddress.h"

#include <pybind11/stl.h>

#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hwsb820py {

namespace {

using Hardware::Sb820::ConfigServer;
using Hardware::Sb820::ServiceAddress;

// The counters by their Python names, in the order ConfigServer declares them.
struct CounterField {
    char const* name;
    std::uint64_t ConfigServer::Counters::*field;
};
constexpr CounterField counterFields[] = {
    {"connections", &ConfigServer::Counters::connections},
    {"refused_peers", &ConfigServer::Counters::refusedPeers},
    {"records_out", &ConfigServer::Counters::recordsOut},
    {"bytes_out", &ConfigServer::Counters::bytesOut},
    {"records_in", &ConfigServer::Counters::recordsIn},
    {"bytes_in", &ConfigServer::Counters::bytesIn},
    {"refused_writes", &ConfigServer::Counters::refusedWrites},
    {"failed_records", &ConfigServer::Counters::failedRecords},
    {"unrouted_records", &ConfigServer::Counters::unroutedRecords},
    {"abandoned_records", &ConfigServer::Counters::abandonedRecords},
    {"disconnects", &ConfigServer::Counters::disconnects},
    {"drops", &ConfigServer::Counters::drops},
    {"drops_not_records", &ConfigServer::Counters::dropsNotRecords},
    {"drops_too_slow", &ConfigServer::Counters::dropsTooSlow},
    {"drops_stalled", &ConfigServer::Counters::dropsStalled},
    {"drops_error", &ConfigServer::Counters::dropsError},
};
static_assert(sizeof(ConfigServer::Counters) == std::size(counterFields) * sizeof(std::uint64_t),
              "every counter of ConfigServer::Counters has its Python name here");

py::dict countersDict(ConfigServer::Counters const& c) {
    py::dict out;
    for (CounterField const& f : counterFields) out[f.name] = c.*f.field;
    return out;
}

// One address (str or path) or a sequence of them; None is none.
std::vector<ServiceAddress> addressesOf(py::handle given) {
    std::vector<ServiceAddress> out;
    if (given.is_none()) return out;
    if (py::isinstance<py::str>(given) || py::hasattr(given, "__fspath__")) {
        out.push_back(ServiceAddress::parsed(addressText(given)));
        return out;
    }
    for (py::handle a : py::iter(given)) out.push_back(ServiceAddress::parsed(addressText(a)));
    return out;
}

// The log callable as the server's settings hold it: let go of with the GIL
// held wherever they go, and seen by the cycle collector through the Server
// (a callable that holds its Server makes a cycle).
struct LogSink {
    py::object callable;
};

std::shared_ptr<LogSink> logSinkOf(py::object callable) {
    // By default the lines go where a Python program's go: its logging.
    if (callable.is_none()) callable = py::module_::import("logging").attr("getLogger")("hwsb820").attr("info");
    if (!PyCallable_Check(callable.ptr())) throw py::type_error("log needs a callable (or None)");
    return std::shared_ptr<LogSink>(new LogSink{std::move(callable)}, [](LogSink* sink) {
        py::gil_scoped_acquire gil;
        delete sink;
    });
}

std::function<void(std::string const&)> logTo(std::shared_ptr<LogSink> sink) {
    return [sink](std::string const& line) {
        py::gil_scoped_acquire gil;
        py::object callable = sink->callable;   // kept for the call: it may let go of itself
        if (!callable) return;
        try {
            callable(text(Kiv::String8(line)));
        } catch (py::error_already_set& e) {
            e.discard_as_unraisable(callable);
        }
    };
}

// The server's default settings, as the docstring gives them.
std::string defaultsText() {
    ConfigServer::Settings const d;
    std::ostringstream out;
    out << "output_capacity " << d.outputCapacity << ", output_limit " << d.outputLimit << ", stall_limit "
        << d.stallLimit.count() / 1000.0;
    return out.str();
}

class Server {
public:
    Server(py::object config, py::handle addresses, ConfigServer::Settings settings, py::object log)
        : config_(std::move(config)), log_(logSinkOf(std::move(log))) {
        settings.log = logTo(log_);
        auto* served = dynamic_cast<Hardware::Sb820::Sb820Config*>(asEntity(config_)->object);
        if (!served)
            throw py::type_error("a Server serves an Sb820Config, not " +
                                 py::str(py::type::of(config_).attr("__name__")).cast<std::string>());
        std::vector<ServiceAddress> const at = addressesOf(addresses);   // refused before the loop starts
        Kiv::Ptr<Kiv::Activity> const& activity = Loop::activity();
        onLoop([&] {
            Kiv::Ptr<ConfigServer> s =
                ConfigServer::ConfigServerIs(activity, Kiv::Ptr<Hardware::Sb820::Sb820Config>(served), std::move(settings));
            try {
                for (ServiceAddress const& a : at) s->listenIs(a);
            } catch (...) {
                s->close();
                throw;
            }
            server_ = s;
            Loop::closerIs(this, [s] { s->close(); });
        });
    }

    ~Server() {
        closeOnLoop(this, std::move(server_));
    }
    Server(Server const&) = delete;
    Server& operator=(Server const&) = delete;

    std::string listen(py::handle address) {
        ServiceAddress const at = ServiceAddress::parsed(addressText(address));
        return onLoop([&] {
            std::size_t const before = server_->addresses().size();
            server_->listenIs(at);
            std::vector<ServiceAddress> const now = server_->addresses();
            return now.size() > before ? now.back().text() : at.text();
        });
    }

    std::vector<std::string> addresses() const {
        return onLoop([this] {
            std::vector<std::string> out;
            for (ServiceAddress const& a : server_->addresses()) out.push_back(a.text());
            return out;
        });
    }

    py::dict counters() const {
        return onLoop([this] { return countersDict(server_->counters()); });
    }

    py::list replicas() const {
        return onLoop([this] {
            py::list out;
            for (ConfigServer::Replica const& r : server_->replicas()) {
                py::dict d;
                d["number"] = r.number;
                d["peer"] = r.peer;
                d["address"] = r.address;
                d["synced"] = r.synced;
                d["counters"] = countersDict(r.counters);
                out.append(d);
            }
            return out;
        });
    }

    void close() {
        onLoop([this] {
            Loop::closerDel(this);
            server_->close();
        });
        closed_ = true;
    }

    py::object const& config() const { return config_; }
    bool closed() const { return closed_; }

    int traverse(visitproc visit, void* arg) const {
        Py_VISIT(config_.ptr());
        Py_VISIT(log_->callable.ptr());
        return 0;
    }
    void clear() { log_->callable = py::object(); }

private:
    py::object config_;
    std::shared_ptr<LogSink> log_;
    Kiv::Ptr<ConfigServer> server_;
    bool closed_ = false;
};

} // namespace

void initServer(py::module_& m) {
    static std::string const doc =
        "Serves a configuration (an Sb820Config, typically built in Python) to any number of "
        "replicas, in this process or others, at one or more addresses: \"PATH\" or \"unix:PATH\" "
        "for a Unix-domain socket (made owner-only; peers of other users are refused unless "
        "allowed), \"tcp:HOST:PORT\" for TCP (port 0 takes a free one: see addresses). Replicas "
        "read; their writes are refused unless writable. A slow or silent replica is dropped alone. "
        "Each event (a replica served, dropped, refused) is one line to log(line), by default to "
        "the logger \"hwsb820\" at level INFO.\n\n"
        "address: one address, a sequence of them, or None (see listen()). writable: replicas may "
        "change the configuration. output_capacity: bytes queued per replica before changes wait, "
        "coalesced; output_limit: bytes queued past which a replica is dropped as too slow; "
        "stall_limit: seconds a replica may take nothing before it is dropped. allowed_users, "
        "allowed_groups: uids and gids let in besides this process's user. None is the library's "
        "default (" + defaultsText() + ").";
    py::class_<Server>(m, "Server", collected<Server>(), doc.c_str())
        .def(py::init([](py::object config, py::handle address, bool writable, std::optional<std::size_t> outputCapacity,
                         std::optional<std::size_t> outputLimit, py::handle stallLimit,
                         std::vector<std::uint32_t> allowedUsers, std::vector<std::uint32_t> allowedGroups,
                         py::object log) {
                 ConfigServer::Settings settings;
                 settings.writable = writable;
                 settings.outputCapacity = outputCapacity.value_or(settings.outputCapacity);
                 settings.outputLimit = outputLimit.value_or(settings.outputLimit);
                 settings.stallLimit = durationOf(stallLimit, settings.stallLimit, "stall_limit", true);
                 settings.allowedUsers = std::move(allowedUsers);
                 settings.allowedGroups = std::move(allowedGroups);
                 return std::make_unique<Server>(std::move(config), address, std::move(settings), std::move(log));
             }),
             py::arg("config"), py::arg("address") = py::none(), py::kw_only(), py::arg("writable") = false,
             py::arg("output_capacity") = py::none(), py::arg("output_limit") = py::none(),
             py::arg("stall_limit") = py::none(), py::arg("allowed_users") = std::vector<std::uint32_t>(),
             py::arg("allowed_groups") = std::vector<std::uint32_t>(), py::arg("log") = py::none())
        .def("listen", &Server::listen, py::arg("address"),
             "Serves on another address too; returns it as served (a TCP port 0 replaced by the port taken).")
        .def_property_readonly("addresses", &Server::addresses,
                               "The addresses served, as text, a TCP port 0 replaced by the port taken.")
        .def_property_readonly("counters", &Server::counters,
                               "Totals over every replica so far, open ones included: connections, refused_peers, "
                               "records_out, bytes_out, records_in, bytes_in, refused_writes, failed_records, "
                               "unrouted_records, abandoned_records, disconnects (replicas that closed or went away), "
                               "drops (replicas the server dropped) and drops by cause (drops_not_records, "
                               "drops_too_slow, drops_stalled, drops_error).")
        .def_property_readonly("replicas", &Server::replicas,
                               "The replicas connected now, each a dict: number, peer, address, synced, counters.")
        .def_property_readonly("config", &Server::config, "The configuration served.")
        .def_property_readonly("closed", &Server::closed, "Whether close() was called.")
        .def("close", &Server::close, "Stops listening (removing its sockets) and drops every replica.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Server& s, py::args) { s.close(); })
        .def("__repr__", [](Server const& s) {
            std::string where;
            for (std::string const& a : s.addresses()) where += (where.empty() ? "" : ", ") + a;
            return "<Server of " + py::str(s.config()).cast<std::string>() + " on [" + where + "]" +
                   (s.closed() ? ", closed" : "") + ">";
        });
}

} // namespace hwsb820py
