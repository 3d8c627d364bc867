// hwsb820.Replica: a live replica of a served configuration, the library's
// Hardware::Sb820::ReplicaClient on the package's loop.
//
// Guarantees:
//   - what the client tells (in sync, each change, a lost connection) is
//     mirrored in the Replica's state as it happens, on the loop thread with
//     the GIL held: reading synced, config or last_error is no trip to the
//     loop;
//   - config is the same Python object from the first synchronisation on,
//     through every reconnection;
//   - a wait (wait_synced, Changes.__next__) sleeps on an eventfd of its own
//     with the GIL released, and wakes when the state changes; a signal
//     interrupts it and its Python handler runs there, so Ctrl-C raises
//     KeyboardInterrupt from the wait at once;
//   - the client is closed and let go of on the loop when the Replica goes,
//     or at exit.
//
// Ownership: the Python object owns the state and the client; the client's
// reactors reach the state through a Link that the Replica clears when it
// goes. A Changes iterator holds its Replica.
//
// WARNING: with the GIL held; the reactors take it.
#include "Convert.h"
#include "Loop.h"
#include "Subscription.h"

#include "entities/Sb820Config.h"
#include "reflection/TreeWatch.h"
#include "replication/ReplicaClient.h"
#include "replication/ServiceAddress.h"

#include <Kiv/KivType.h>

#include <pybind11/stl.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace hwsb820py {

using Hardware::Sb820::ReplicaClient;
using Hardware::Sb820::ServiceAddress;
using Clock = std::chrono::steady_clock;

namespace {

// Both class pointers start null and are filled in by initReplica. The functions below use them
// without a check, so module initialisation has to come before the first exception raised here.
PyObject* connectionErrorClass = nullptr;   // hwsb820.ConnectionError, held by the module
PyObject* timeoutErrorClass = nullptr;      // hwsb820.TimeoutError

// A new exception of `cls` (made afresh for each raise, so tracebacks do
// not pile up on one object).
py::object connectionError(PyObject* cls, std::string const& text, std::string const& address, bool retrying) {
    // The call returns a new reference, so it is stolen rather than borrowed; borrowing would leak
    // one exception per raise. A null result means Python has already set the error, which is
    // passed on as it stands.
    py::object e = py::reinterpret_steal<py::object>(PyObject_CallOneArg(cls, py::str(text).ptr()));
    if (!e) throw py::error_already_set();
    e.attr("address") = address;
    e.attr("retrying") = retrying;
    return e;
}

// Raises an instance that already exists, so the address and retrying attributes set on it reach
// the caller. The error_already_set constructor picks up the error indicator, so PyErr_SetObject
// has to come first.
[[noreturn]] void raise(py::object const& e) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
    throw py::error_already_set();
}

std::string secondsText(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

// Wakes one waiting thread. The waiter drains it before it looks at the
// state, so a wake between its look and its sleep is never lost.
class Wakeup {
public:
    // Non-blocking matters for the drain in waitUntil: reading an eventfd whose count is 0 would
    // otherwise block there, with the GIL held. Close-on-exec keeps the descriptor out of programs
    // the process starts.
    Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ < 0) {
            PyErr_SetFromErrno(PyExc_OSError);
            throw py::error_already_set();
        }
    }
    // The constructor throws when it gets no descriptor, and a destructor does not run for an
    // object whose constructor threw, so fd_ is a real descriptor here.
    ~Wakeup() { ::close(fd_); }
    Wakeup(Wakeup const&) = delete;
    Wakeup& operator=(Wakeup const&) = delete;

    void wake() {
        // An eventfd takes writes of eight bytes, which are added to its count. Several wakes
        // before a drain add up and are taken by one read.
        std::uint64_t const one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);   // only fails when the count is full: woken anyway
    }

    // Sleeps until ready() (asked with the GIL held) or the deadline: false
    // then. A signal ends the sleep and its Python handler runs here.
    template <class Ready>
    bool waitUntil(Ready const& ready, std::optional<Clock::time_point> deadline) {
        // Each turn drains, asks ready(), then sleeps. If a wake lands after the read, the count
        // is 1 when poll starts and poll returns at once; draining after ready() instead could
        // swallow that wake and leave the thread asleep.
        for (;;) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
            if (ready()) return true;
            int ms = -1;
            // Without a deadline ms stays -1, which poll takes as no time limit.
            if (deadline) {
                // Rounded up so that the wait does not end early: with 0.4 ms left this gives 1
                // and poll sleeps, where truncation would give 0 and report a timeout too soon.
                // Once the deadline has passed the result is 0 or less.
                auto const left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
                if (left <= 0) return false;
                // poll takes an int, so a longer wait is cut to INT_MAX milliseconds, about 24.8
                // days. The loop then works out what is left and sleeps again.
                ms = left > INT_MAX ? INT_MAX : static_cast<int>(left);
            }
            int r = 0, error = 0;
            {
                // The reactors need the GIL to change the state, so sleeping with it held would
                // keep the awaited change from happening. The inner block ends before ready() is
                // asked again, which takes the GIL back.
                py::gil_scoped_release released;
                pollfd p{fd_, POLLIN, 0};
                r = ::poll(&p, 1, ms);
                // Copied before the GIL is taken back, since that may itself make system calls
                // that overwrite errno.
                error = errno;
            }
            // EINTR is no failure: it falls through to the signal check below. Other errors put
            // the saved errno back, because PyErr_SetFromErrno reads it.
            if (r < 0 && error != EINTR) {
                errno = error;
                PyErr_SetFromErrno(PyExc_OSError);
                throw py::error_already_set();
            }
            // Runs pending Python signal handlers. If one raises, as Ctrl-C does by default, the
            // exception leaves the wait; if it returns normally, the loop goes on with the same
            // deadline.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        }
    }

private:
    int fd_;
};

class Changes;

// The Replica's view of its client; the GIL guards it.
struct State {
    // The parsed address as text, not the string the caller gave; error messages and repr use it.
    std::string address;
    // Null until the first synchronisation, then kept; clear() is what empties it for the cycle
    // collector.
    py::object config;
    // synced goes up and down with the connection, while stopped and closed are set once and not
    // reset. Waiters treat those two as final.
    bool synced = false, stopped = false, closed = false;
    // Set by lost() and emptied by the next synchronisation, so an empty value means no failure
    // since then, and last_error gives None.
    std::optional<std::string> lastReason;
    bool lastRetrying = false;
    // Strong references: a callback stays subscribed even if the caller drops the Subscription it
    // was given. The ender set in onChange takes the entry out.
    std::vector<py::object> subscriptions;
    // Plain pointers, not owned. A Changes enters itself at the end of its constructor and leaves
    // in close(), which its destructor calls, so no entry outlives its iterator.
    std::vector<Changes*> streams;
    // Each points to a Wakeup on the stack of a thread inside waitSynced, and is listed for the
    // length of that wait.
    std::vector<Wakeup*> waiters;
    // Attribute names already turned into Python objects. The type is part of the key because an
    // attribute id by itself does not tell which type it belongs to.
    std::map<std::pair<KivType const*, Kiv::AttributeId>, py::object> names;

    void woken();
    // Looks the name up once per type and attribute, then hands out the same Python object for
    // later changes. An attribute without a name is given as its integer id, so a callback may
    // receive an int there.
    py::object nameOf(GenericIf const& gi, Kiv::AttributeId id) {
        Ptr<KivType const> t = gi.valueType();
        auto key = std::make_pair(t.ptr(), id);
        if (auto it = names.find(key); it != names.end()) return it->second;
        Kiv::String8 const name = gi.attributeString(id);
        py::object n = name.empty() ? py::object(py::int_(id)) : py::object(text(name));
        return names.emplace(key, n).first->second;
    }
    template <class TextOf>
    void told(py::handle entity, py::handle attribute, py::handle key, Kiv::AttributeId id, TextOf const& textOf);
    // Builds a new exception at each call, so two reads of last_error give two distinct objects.
    py::object lastError() const {
        if (!lastReason) return py::none();
        return connectionError(connectionErrorClass, *lastReason, address, lastRetrying);
    }
};

// Shared by the reactors and enders, which may still be called after the Replica is gone. They
// hold the Link by shared_ptr and look at its pointer under the GIL, so a late call finds null
// instead of a destroyed State.
struct Link {
    State* state = nullptr;   // cleared, with the GIL held, when the Replica goes
};

// replica.changes(): the changes from its making on, queued as they come.
class Changes {
public:
    // Registration comes last: if the timeout is refused with an exception, the destructor does
    // not run, and a pointer already listed would be left dangling.
    Changes(py::object replica, State& state, py::handle timeout)
        : replica_(std::move(replica)), state_(&state) {
        if (!timeout.is_none()) {
            timeout_ = durationOf(timeout, {}, "timeout");
            // Kept from the caller's own number, since timeout_ holds whole milliseconds; the
            // error message then repeats the seconds asked for.
            timeoutText_ = secondsText(timeout.cast<double>());
        }
        state_->streams.push_back(this);
    }
    ~Changes() { close(); }
    Changes(Changes const&) = delete;
    Changes& operator=(Changes const&) = delete;

    // Called by State::told with the GIL held. The queue has no upper bound: it grows until next()
    // takes from it or the iterator is cleared.
    void queued(py::object change) {
        queue_.push_back(std::move(change));
        wakeup_.wake();
    }
    void wake() { wakeup_.wake(); }

    // Takes the oldest queued change, sleeping first if there is none. The result of the wait is
    // ignored; what happened is read from the queue and the flags afterwards, so a change that
    // arrives right at the deadline is still returned.
    py::object next() {
        auto ended = [this] { return closed_ || state_->closed || state_->stopped; };
        if (queue_.empty() && !ended()) {
            // The loop thread is the one that queues changes, so sleeping on it would block the
            // change waited for. The test applies just when a sleep is needed: a callback may
            // still take what is already queued.
            if (!Loop::elsewhere())
                throw std::runtime_error("a replica's changes cannot be waited for on the loop's own thread (in "
                                         "a callback)");
            // Computed afresh at each call, so the timeout limits the wait for one change and not
            // the whole iteration.
            std::optional<Clock::time_point> deadline;
            if (timeout_) deadline = Clock::now() + *timeout_;
            wakeup_.waitUntil([&] { return !queue_.empty() || ended(); }, deadline);
        }
        // Tested before the flags, so changes queued before a replica stopped are handed out
        // before its error is raised.
        if (!queue_.empty()) {
            py::object c = std::move(queue_.front());
            queue_.pop_front();
            return c;
        }
        if (closed_ || state_->closed) throw py::stop_iteration();
        // A stop was recorded by lost() together with its reason, so lastError() gives an
        // exception here, not None.
        if (state_->stopped) raise(state_->lastError());
        // Reached when the wait ran out: nothing is queued and nothing has ended. That takes a
        // deadline, so timeoutText_ has been filled in. The iterator stays usable, and the next
        // call waits again.
        raise(connectionError(timeoutErrorClass, "no change from " + state_->address + " in " + timeoutText_ + " s",
                              state_->address, true));
    }

    // May be called repeatedly; later calls return at once. Taking the iterator off the list keeps
    // State::told from queueing to it, and has to happen while the State still exists.
    void close() {
        if (closed_) return;
        closed_ = true;
        auto& s = state_->streams;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    std::size_t pending() const { return queue_.size(); }
    bool closed() const { return closed_; }

    // What it holds, for the cycle collector; clear() leaves it closed.
    int traverse(visitproc visit, void* arg) const {
        // Py_VISIT skips null references and returns from this function when the visitor gives a
        // nonzero result; it expects the parameters to be called visit and arg.
        Py_VISIT(replica_.ptr());
        for (py::object const& c : queue_) Py_VISIT(c.ptr());
        return 0;
    }
    void clear() {
        // Comes before replica_ is let go of: close() reaches into the State, and that reference
        // may be the last thing keeping it alive.
        close();
        queue_.clear();
        replica_ = py::object();
    }

private:
    py::object replica_;   // keeps the Replica, and so the state, alive
    // Points into the Replica that replica_ holds, so it must not be used once replica_ has been
    // released.
    State* state_;
    std::optional<std::chrono::milliseconds> timeout_;
    std::string timeoutText_;
    std::deque<py::object> queue_;
    Wakeup wakeup_;
    bool closed_ = false;
};

// Wakes everyone who may be waiting, whatever changed. A thread whose condition does not hold yet
// finds that out in waitUntil and sleeps again, so an extra wake costs little.
void State::woken() {
    for (Wakeup* w : waiters) w->wake();
    for (Changes* c : streams) c->wake();
}

template <class TextOf>
void State::told(py::handle entity, py::handle attribute, py::handle key, Kiv::AttributeId id, TextOf const& textOf) {
    // Queued first: a callable that tells another thread of a change finds
    // it queued.
    if (!streams.empty()) {
        // One Change object is made and shared by the streams. The text is worked out here, so
        // replicas with callbacks but no iterator do not pay for it.
        py::object change = changeClass()(entity, attribute, key, id, text(Kiv::String8(textOf())));
        for (Changes* c : streams) c->queued(change);
    }
    if (!subscriptions.empty()) {
        // A snapshot: a callable may subscribe or cancel.
        std::vector<py::object> now = subscriptions;
        for (py::object const& s : now) s.cast<Subscription&>().call(entity, attribute, key);
    }
}

// The client's reactors: on the loop thread, with or without the GIL.

void synced(Link& link, Hardware::Sb820::Sb820Config& config, bool again) {
    // Taken before link.state is read: the Replica clears that pointer with the GIL held, so a
    // pointer found non-null stays good while the GIL is not let go.
    py::gil_scoped_acquire gil;
    State* s = link.state;
    if (!s) return;
    try {
        // Wrapped at the first synchronisation and left alone afterwards, which keeps config the
        // same Python object through reconnections.
        if (!s->config) s->config = wrap(Kiv::KivType::genericIf(&config, false));
        // The flags are set before subscribers are told, so a callback that reads synced or
        // last_error sees the new state. The config is in place before synced turns true, as
        // waitSynced relies on.
        s->synced = true;
        s->lastReason.reset();
        // After a reconnection anything may have changed: one change of the
        // whole configuration says so.
        if (again) s->told(s->config, py::none(), py::none(), 0, [&] { return config.name().str() + " resynchronised"; });
        // Follows the state changes above, so that a woken waiter finds them made.
        s->woken();
    } catch (py::error_already_set& e) {
        // A Python exception must not travel up into the loop that called this reactor. It goes to
        // sys.unraisablehook instead.
        e.discard_as_unraisable("hwsb820.Replica: synchronised");
    }
}

void changed(Link& link, Kiv::Entity const& entity, Kiv::AttributeId id, GenericIf const* key) {
    py::gil_scoped_acquire gil;
    State* s = link.state;
    // With nobody listening, the work of wrapping the entity and finding the name is skipped.
    if (!s || (s->subscriptions.empty() && s->streams.empty())) return;
    try {
        // genericIf takes a pointer to a non-const entity, while the reactor is given a const one;
        // hence the cast.
        Ptr<GenericIf> gi = Kiv::KivType::genericIf(const_cast<Kiv::Entity*>(&entity), false);
        py::object e = wrap(gi);
        py::object name = s->nameOf(*gi, id);
        py::object k = key ? toPython(key) : py::none();
        // The text is passed as a callable, which told() runs just when there is a stream to queue
        // to.
        s->told(e, name, k, id, [&] { return Hardware::Sb820::changeText(entity, id, key); });
    } catch (py::error_already_set& e) {
        // This handler has to stand first: error_already_set is itself a std::exception, and the
        // one below would report it as a plain RuntimeError, losing its type.
        e.discard_as_unraisable("hwsb820.Replica: a change");
    } catch (std::exception const& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        PyErr_WriteUnraisable(nullptr);
    }
}

// Records why the connection went and wakes the waiters. With retrying true, waitSynced and next()
// find nothing final and sleep on; with false, stopped ends their waits with this reason.
void lost(Link& link, std::string const& why, bool retrying) {
    py::gil_scoped_acquire gil;
    State* s = link.state;
    if (!s) return;
    s->synced = false;
    s->lastReason = why;
    s->lastRetrying = retrying;
    if (!retrying) s->stopped = true;
    s->woken();
}

class Replica {
public:
    // Parses the address, then builds the client and installs its reactors within one call on the
    // loop. The Link points to the State before the first reactor is installed.
    Replica(std::string const& address, ReplicaClient::Settings settings)
        : state_(std::make_unique<State>()), link_(std::make_shared<Link>()) {
        ServiceAddress const at = ServiceAddress::parsed(address);   // refused before the loop starts
        state_->address = at.text();
        link_->state = state_.get();
        Kiv::Ptr<Kiv::Activity> const& activity = Loop::activity();
        onLoop([&] {
            client_ = ReplicaClient::ReplicaClientIs(activity, at, settings);
            // The reactors capture this shared copy and not the Replica itself, so they do not
            // depend on its lifetime.
            std::shared_ptr<Link> link = link_;
            client_->syncedReactorIs([link](Hardware::Sb820::Sb820Config& c, bool again) { synced(*link, c, again); });
            client_->changeReactorIs([link](Kiv::Entity const& e, Kiv::AttributeId id, GenericIf const* key) {
                changed(*link, e, id, key);
            });
            client_->lostReactorIs([link](std::string const& why, bool retrying) { lost(*link, why, retrying); });
            // Holds the client and the Link by value, for the same reason as the reactors. Setting
            // closed and waking lets threads in waitSynced or next() end their waits instead of
            // sleeping on.
            Loop::closerIs(this, [client = client_, link] {
                client->close();
                if (State* s = link->state) {
                    s->closed = true;
                    s->woken();
                }
            });
        });
    }

    ~Replica() {
        // Must come before the client is closed: a reactor that still runs during or after the
        // close then finds null and returns. The State itself is destroyed after this body.
        link_->state = nullptr;
        closeOnLoop(this, std::move(client_));
    }
    Replica(Replica const&) = delete;
    Replica& operator=(Replica const&) = delete;

    State& state() const { return *state_; }

    // The Python objects it holds, for the cycle collector (a callable that
    // holds its Replica makes a cycle through its subscription).
    int traverse(visitproc visit, void* arg) const {
        // Iterators are not visited here: the State has plain pointers to them and owns no
        // reference, and each one reports its own reference to the Replica.
        Py_VISIT(state_->config.ptr());
        for (py::object const& o : state_->subscriptions) Py_VISIT(o.ptr());
        return 0;
    }
    void clear() {
        // Moved to a local list first, because cancelling can run the ender from onChange, which
        // erases from the State's list and would upset a loop over it.
        std::vector<py::object> subscriptions = std::move(state_->subscriptions);
        // A moved-from vector is valid but its contents are unspecified; this makes it empty for
        // certain.
        state_->subscriptions.clear();
        for (py::object const& o : subscriptions) o.cast<Subscription&>().cancel();
        subscriptions.clear();
        state_->config = py::object();
    }

    // Returns at once if the state is already decided, else sleeps until it is synced, stopped or
    // closed. As in next(), the result of the sleep is ignored and the flags choose the outcome.
    py::object waitSynced(py::handle timeout) {
        State& s = *state_;
        std::optional<std::chrono::milliseconds> limit;
        if (!timeout.is_none()) limit = durationOf(timeout, {}, "timeout");
        auto ready = [&s] { return s.synced || s.stopped || s.closed; };
        if (!ready()) {
            // Synchronisation is reported on the loop thread, so waiting there would block the
            // very event awaited. When the state is already decided the call works from a callback
            // too.
            if (!Loop::elsewhere())
                throw std::runtime_error("a replica cannot be waited for on the loop's own thread (in a callback)");
            Wakeup w;
            s.waiters.push_back(&w);
            // Takes the Wakeup off the list however the wait ends, an exception such as
            // KeyboardInterrupt included; otherwise woken() would write through a pointer to a
            // dead stack object. Being declared after w, it is destroyed before it.
            struct Unlisted {
                std::vector<Wakeup*>& list;
                Wakeup* w;
                ~Unlisted() { list.erase(std::remove(list.begin(), list.end(), w), list.end()); }
            } unlisted{s.waiters, &w};
            std::optional<Clock::time_point> deadline;
            if (limit) deadline = Clock::now() + *limit;
            w.waitUntil(ready, deadline);
        }
        if (s.synced) return s.config;
        if (s.closed) raise(connectionError(connectionErrorClass, s.address + ": the replica is closed", s.address, false));
        if (s.stopped) raise(s.lastError());
        std::string why;
        // From here on the time has run out, so timeout is a number and can be cast below.
        // connected() asks the client on the loop, to tell a slow first transfer from a missing
        // connection.
        if (connected())
            why = "the configuration has not all arrived";
        else if (s.lastReason)
            why = *s.lastReason;
        else
            why = "not connected yet";
        raise(connectionError(timeoutErrorClass,
                              "not in sync with " + s.address + " after " + secondsText(timeout.cast<double>()) + " s: " + why,
                              s.address, !s.stopped));
    }

    // Unlike synced, this is not mirrored in the State: each read is a call on the loop and waits
    // for it.
    bool connected() const {
        return onLoop([this] { return client_ && client_->isConnected(); });
    }
    std::uint64_t connections() const {
        return onLoop([this] { return client_ ? client_->connections() : std::uint64_t(0); });
    }

    // Lists the new Subscription in the State and gives it an ender that takes it off again. The
    // ender goes through the Link, so cancelling after the Replica has gone finds null and does
    // nothing.
    py::object onChange(py::object callback) {
        auto [sub, s] = subscriptionIs(std::move(callback));
        std::shared_ptr<Link> link = link_;
        // A plain pointer used for comparison. Capturing the object itself would make the
        // subscription own itself through its ender, and it would not be freed by reference
        // counting.
        PyObject* const self = sub.ptr();
        s->ender = [link, self] {
            if (State* st = link->state) {
                auto& list = st->subscriptions;
                list.erase(std::remove_if(list.begin(), list.end(), [self](py::object const& o) { return o.ptr() == self; }),
                           list.end());
            }
        };
        state_->subscriptions.push_back(sub);
        return sub;
    }

    void close() {
        // The closer is withdrawn and the client closed in the same call on the loop. The flag is
        // set afterwards and the waiters woken, so that waiting threads see closed.
        onLoop([this] {
            Loop::closerDel(this);
            if (client_) client_->close();
        });
        state_->closed = true;
        state_->woken();
    }

private:
    std::unique_ptr<State> state_;
    std::shared_ptr<Link> link_;
    // Made, asked and closed on the loop; the destructor hands it over to be let go of there.
    Kiv::Ptr<ReplicaClient> client_;
};

// The client's default settings, as the docstring gives them.
std::string defaultsText() {
    ReplicaClient::Settings const d;
    // Dividing by 1000.0 keeps the fraction: 250 ms gives "0.25", where whole-number division
    // would give 0.
    auto seconds = [](std::chrono::milliseconds t) { return secondsText(t.count() / 1000.0); };
    return "first_retry " + seconds(d.firstRetry) + ", longest_retry " + seconds(d.longestRetry) + ", greeting_limit " +
           seconds(d.greetingLimit);
}

// The order decides when several flags are set: a replica closed while in sync reads "closed".
// Without any flag, a recorded failure gives "reconnecting" and none gives "connecting".
std::string stateText(State const& s) {
    if (s.closed) return "closed";
    if (s.stopped) return "stopped";
    if (s.synced) return "synced";
    return s.lastReason ? "reconnecting" : "connecting";
}

} // namespace

void initReplica(py::module_& m) {
    // The static keeps the new reference returned here, and the module takes one of its own below,
    // so the class stays alive for raises from C++ even if the module's attribute is deleted.
    // Deriving from the built-in ConnectionError lets a plain except ConnectionError catch it.
    connectionErrorClass = PyErr_NewExceptionWithDoc(
        "hwsb820.ConnectionError",
        "A replica's connection failed or was lost: str() is the client's one-line reason, which names the "
        "address (\"cannot connect to PATH: No such file or directory\"). Attributes: address, and retrying "
        "(whether the replica connects again by itself).",
        PyExc_ConnectionError, nullptr);
    if (!connectionErrorClass) throw py::error_already_set();
    m.add_object("ConnectionError", py::reinterpret_borrow<py::object>(connectionErrorClass));
    // With both bases, a timeout is caught by except TimeoutError and by except
    // hwsb820.ConnectionError alike. Python code that treats the two differently has to name the
    // timeout first.
    py::tuple bases = py::make_tuple(py::handle(connectionErrorClass), py::handle(PyExc_TimeoutError));
    timeoutErrorClass = PyErr_NewExceptionWithDoc(
        "hwsb820.TimeoutError",
        "A replica was not in sync, or sent no change, within the time given; str() says which and, when the "
        "client has told one, why.",
        bases.ptr(), nullptr);
    if (!timeoutErrorClass) throw py::error_already_set();
    m.add_object("TimeoutError", py::reinterpret_borrow<py::object>(timeoutErrorClass));

    // No constructor is bound, so Python gets an iterator through Replica.changes(), which
    // supplies the State it needs.
    py::class_<Changes>(m, "Changes", collected<Changes>(),
                        "An iterator over a replica's changes, from its making on (Replica.changes()). next() "
                        "blocks, with the GIL released, until a change comes: a Change. It ends (StopIteration) "
                        "when the replica or the iterator is closed; it raises hwsb820.ConnectionError when the "
                        "replica has stopped on a failure, and hwsb820.TimeoutError when no change came within its "
                        "timeout. Ctrl-C interrupts the wait.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &Changes::next)
        .def("close", &Changes::close, "Stops queueing; what is queued is dropped and iteration ends.")
        .def_property_readonly("pending", &Changes::pending, "How many changes are queued, not yet taken.")
        .def_property_readonly("closed", &Changes::closed, "Whether close() was called.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Changes& c, py::args) { c.close(); });

    // Put together at run time so that the defaults quoted in it come from the Settings the client
    // really uses.
    static std::string const doc =
        "A live replica of the configuration a Server (or any process built on the library) serves "
        "at an address: \"PATH\" or \"unix:PATH\" for a Unix-domain socket, \"tcp:HOST:PORT\" for "
        "TCP. It connects at once, on the package's loop, and follows every change; a connection "
        "lost after it was in sync is made again with backoff and the same config brought up to "
        "date.\n\n"
        "keep_trying: try again when the first connection fails too (else the replica stops and "
        "says why). first_retry, longest_retry: seconds before the first try again, doubling up to "
        "the longest. greeting_limit: seconds a peer has to send its first record, else it does "
        "not speak the attribute log. None is the library's default (" + defaultsText() + ").";
    py::class_<Replica>(m, "Replica", collected<Replica>(), doc.c_str())
        .def(py::init([](py::handle address, bool keepTrying, py::handle firstRetry, py::handle longestRetry,
                         py::handle greetingLimit) {
                 ReplicaClient::Settings settings;
                 // The durations that follow pass the field's present value as the fallback, so an
                 // argument left at None keeps the library's default.
                 settings.keepTrying = keepTrying;
                 // Retries and the greeting need time: at 0 they would spin.
                 settings.firstRetry = durationOf(firstRetry, settings.firstRetry, "first_retry", true);
                 settings.longestRetry = durationOf(longestRetry, settings.longestRetry, "longest_retry", true);
                 settings.greetingLimit = durationOf(greetingLimit, settings.greetingLimit, "greeting_limit", true);
                 return std::make_unique<Replica>(addressText(address), settings);
             }),
             py::arg("address"), py::kw_only(), py::arg("keep_trying") = false, py::arg("first_retry") = py::none(),
             py::arg("longest_retry") = py::none(), py::arg("greeting_limit") = py::none())
        .def("wait_synced", &Replica::waitSynced, py::arg("timeout") = py::none(),
             "Waits until the replica is in sync and returns its config. Raises hwsb820.ConnectionError with the "
             "client's reason when it has stopped (a first connection that failed, unless keep_trying), or when "
             "it is closed; hwsb820.TimeoutError when the time (seconds) runs out first. Ctrl-C interrupts it.")
        .def_property_readonly("config", [](Replica const& r) { return r.state().config ? r.state().config : py::none(); },
                               "The replica's Sb820Config (live, reflective), None until it first arrived; the same "
                               "object after every reconnection.")
        .def_property_readonly("synced", [](Replica const& r) { return r.state().synced; },
                               "Whether the replica holds the source's whole tree now.")
        .def_property_readonly("stopped", [](Replica const& r) { return r.state().stopped || r.state().closed; },
                               "Whether it has stopped for good: closed, or a failure it does not retry.")
        .def_property_readonly("connected", &Replica::connected, "Whether a connection is open now.")
        .def_property_readonly("connections", &Replica::connections, "Connections made so far (1 after the first).")
        .def_property_readonly("address", [](Replica const& r) { return r.state().address; }, "The address, as text.")
        .def_property_readonly("last_error", [](Replica const& r) { return r.state().lastError(); },
                               "The last failure the client told since it was last in sync (a "
                               "hwsb820.ConnectionError), or None.")
        .def("on_change", &Replica::onChange, py::arg("callback"),
             "Calls callback(entity, attribute, key) for every change of any entity of the replica's tree, once it "
             "is in sync: attribute is the attribute's name, key the member's key for a change of a keyed "
             "collection, else None. After a reconnection it is called once with (config, None, None): the whole "
             "tree may have changed. It runs on the package's loop thread with the GIL held. Returns the "
             "Subscription.")
        .def("changes", [](py::object self, py::handle timeout) {
            // The Python object itself is passed on along with its State: the iterator holds that
            // reference, so a loop over Replica(...).changes() keeps its otherwise unnamed Replica
            // alive.
            Replica& r = self.cast<Replica&>();
            return py::cast(std::make_unique<Changes>(self, r.state(), timeout));
        }, py::arg("timeout") = py::none(),
           "An iterator over the changes from now on, as Change objects (the same changes on_change is told); "
           "each next() waits at most timeout seconds (None: no limit).")
        .def("close", &Replica::close, "Disconnects and stops; the config stays as it was, readable.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Replica& r, py::args) { r.close(); })
        .def("__repr__", [](Replica const& r) { return "<Replica of " + r.state().address + ": " + stateText(r.state()) + ">"; });
}

} // namespace hwsb820py
