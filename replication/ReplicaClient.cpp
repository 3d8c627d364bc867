/*
 * Keeps a local replica of a remote configuration connected, synced and watched, and reconnects
 * with growing waits. connect() ends in connected() or failed(); a connection is handed to a
 * ReplicaLink, whose reactors lead to synced() and lost(), and lost() or failed() either schedules
 * connect() again or stops for good. The last synced tree stays in config_ across losses and is
 * passed to the next link. The state has no lock, so calls and callbacks must not run
 * concurrently.
 */
#include "replication/ReplicaClient.h"

#include "entities/Sb820Config.h"
#include "reflection/TreeWatch.h"
#include "replication/ReplicaLink.h"

#include <Kiv/Exception.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/SocketConnection.h>

#include <algorithm>
#include <utility>

namespace Hardware::Sb820 {

class ReplicaClient::Impl {
public:
    Impl(Kiv::Ptr<Kiv::Activity> const& activity, ServiceAddress const& address, Settings settings)
        : activity_(activity), address_(address), settings_(settings), backoff_(settings.firstRetry) {
        if (!activity_) Kiv::throwRangeException("null ValidPtr");
    }
    ~Impl() { close(); }

    void connect() {
        if (stopped_) return;
        // The callback holds its own share of the alive flag, so it can test it even after this
        // object is gone; close() clears the flag, and then this is not touched.
        auto done = [this, alive = alive_](Kiv::Ptr<Kiv::SocketConnection> const& c, Kiv::String8 const& error) {
            if (*alive) connected(c, error.str());
        };
        try {
            if (address_.isTcp())
                Kiv::SocketConnection::tcpConnectionIs(activity_, address_.host(), address_.port(),
                                                       Kiv::NboAttrLog::factory(), done);
            else
                Kiv::SocketConnection::unixConnectionIs(activity_, address_.path(), Kiv::NboAttrLog::factory(), done);
        } catch (std::exception const& e) {
            // Nothing to try again (a host that is not an address). Told on
            // the loop, as every other failure: the first try runs inside
            // ReplicaClientIs, before the caller has set its reactors.
            stopped_ = true;
            activity_->post([this, alive = alive_, why = address_.text() + ": " + e.what()] {
                if (*alive) told(why, false);
            });
        }
    }

    void connected(Kiv::Ptr<Kiv::SocketConnection> const& c, std::string const& error) {
        if (stopped_) {
            if (c) c->close();
            return;
        }
        if (!c) {
            failed(error);
            return;
        }
        // Counts connections made, not attempts, whether or not they go on to sync.
        ++connections_;
        connection_ = c;
        refusal_.clear();
        // config_ is null until the first sync; after that the new link receives the tree of the
        // previous one.
        link_ = std::make_unique<ReplicaLink>(c, config_);
        link_->syncedReactorIs([this] { synced(); });
        // Only stored here: lost() turns it into the reported reason once the connection closes.
        link_->refusedReactorIs([this](std::string const& why) { refusal_ = why; });
        link_->closedReactorIs([this] { lost(); });
        // Ends a connection whose peer accepts but stays silent. One received record is enough to
        // pass, even if the sync is not finished. The cause notRecords is what lost() tests to
        // choose its message.
        greeting_ = activity_->timerIs(settings_.greetingLimit, [this] {
            Kiv::Connection::In* in = connection_ ? connection_->inRaw() : nullptr;
            if (in && in->recordsReceived() == 0)
                connection_->close("it sent no record in " + Kiv::String8(std::to_string(settings_.greetingLimit.count())) +
                                       " ms",
                                   Kiv::Connection::CloseCause::notRecords);
        });
    }

    void synced() {
        greeting_ = nullptr;
        // Reset by a sync, not by a mere connection, so a peer that accepts and then drops each
        // time still meets growing waits.
        backoff_ = settings_.firstRetry;
        reported_ = false;
        config_ = link_->config();
        // The count is tested before it is raised: the first sync gives 0 > 0, false; the second
        // gives 1 > 0, true.
        bool const again = syncs_++ > 0;
        synced_ = true;
        // The watch needs config_, set just above, and is in place before onSynced_ runs.
        // onChange_ is looked up at each change, so a reactor set later takes effect too.
        watch_ = std::make_unique<TreeWatch>(config_, [this](Kiv::Entity const& e, Kiv::AttributeId id,
                                                             Kiv::GenericIf const* key) {
            if (onChange_) onChange_(e, id, key);
        });
        if (onSynced_) onSynced_(*config_, again);
    }

    // The connection closed: why, in one line, and whether it goes on.
    void lost() {
        synced_ = false;
        greeting_ = nullptr;
        retired(std::move(watch_));
        // Moving the connection out makes isConnected() false before the loss is told, and a
        // second call finds null and returns.
        Kiv::Ptr<Kiv::SocketConnection> c = std::move(connection_);
        retired(std::move(link_));
        if (stopped_ || !c) return;
        Kiv::Connection::In const* in = c->inRaw();
        bool const spoke = in && in->recordsReceived() > 0;
        std::string because = c->closeReason().str();
        if (because.empty()) because = "the connection closed";
        std::string reason;
        // After one successful sync a loss is retried even without keepTrying; before that,
        // keepTrying decides.
        bool retry = syncs_ > 0 || settings_.keepTrying;
        if (!refusal_.empty()) {
            reason = address_.text() + " refused this replica: " + refusal_;
            // A refusal overrides earlier syncs: it is retried only with keepTrying.
            retry = settings_.keepTrying;
        } else if (!spoke && c->closeCause() == Kiv::Connection::CloseCause::notRecords) {
            reason = address_.text() + " does not speak the attribute log: " + because;
        } else {
            reason = "connection to " + address_.text() + " lost: " + because;
        }
        told(reason, retry);
        if (retry)
            retryLater();
        else
            stopped_ = true;
    }

    void failed(std::string const& error) {
        bool const retry = syncs_ > 0 || settings_.keepTrying;
        told(error, retry);
        if (retry)
            retryLater();
        else
            stopped_ = true;
    }

    // One line per series of failures: the first; a success starts a new series.
    void told(std::string const& reason, bool retrying) {
        // Only synced() clears this flag, so reconnecting and failing again before a sync is not
        // told a second time.
        if (reported_) return;
        reported_ = true;
        if (onLost_) onLost_(reason, retrying);
    }

    void retryLater() {
        Kiv::Activity::Clock::duration const wait = backoff_;
        // The wait doubles up to the limit: with firstRetry 1 s and longestRetry 5 s the waits are
        // 1, 2, 4, 5, 5 s.
        backoff_ = std::min<Kiv::Activity::Clock::duration>(backoff_ * 2, settings_.longestRetry);
        retry_ = activity_->timerIs(wait, [this] { connect(); });
    }

    // Dropped from the loop: these may be what is running now.
    template <class T>
    void retired(T&& thing) {
        if (!thing) return;
        // The posted function does nothing; destroying it releases the object after the current
        // callback has returned. The shared_ptr makes the capture copyable, which a unique_ptr
        // alone is not.
        activity_->post([held = std::make_shared<std::decay_t<T>>(std::forward<T>(thing))] {});
    }

    // Final: no later call clears stopped_. It may run twice, as the destructor calls it again,
    // and then finds only empty members. config_ is kept, so config() still returns the last tree.
    void close() {
        stopped_ = true;
        *alive_ = false;
        retry_ = nullptr;
        greeting_ = nullptr;
        retired(std::move(watch_));
        if (Kiv::Ptr<Kiv::SocketConnection> c = std::move(connection_)) {
            // Cleared before closing, so a deliberate close does not run lost() and is not
            // reported as a loss.
            if (link_) link_->closedReactorIs({});
            c->close();
        }
        retired(std::move(link_));
        synced_ = false;
    }

    Kiv::Ptr<Kiv::Activity> activity_;
    ServiceAddress address_;
    Settings settings_;
    Kiv::Activity::Clock::duration backoff_;
    Kiv::Ptr<Kiv::SocketConnection> connection_;
    std::unique_ptr<ReplicaLink> link_;
    std::unique_ptr<TreeWatch> watch_;
    Kiv::Ptr<Sb820Config> config_;
    Kiv::Ptr<Kiv::Activity::Timer> retry_, greeting_;
    std::string refusal_;
    std::uint64_t connections_ = 0, syncs_ = 0;
    bool synced_ = false, stopped_ = false, reported_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SyncedReactor onSynced_;
    ChangeReactor onChange_;
    LostReactor onLost_;
};

Kiv::Ptr<ReplicaClient> ReplicaClient::ReplicaClientIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                       ServiceAddress const& address) {
    return ReplicaClientIs(activity, address, Settings());
}

Kiv::Ptr<ReplicaClient> ReplicaClient::ReplicaClientIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                       ServiceAddress const& address, Settings settings) {
    Kiv::Ptr<ReplicaClient> client(new ReplicaClient(std::make_unique<Impl>(activity, address, settings)));
    client->impl_->connect();   // answers on the loop: reactors set now are in time
    return client;
}

ReplicaClient::ReplicaClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, whose destructor calls
// close().
ReplicaClient::~ReplicaClient() = default;

void ReplicaClient::syncedReactorIs(SyncedReactor reactor) { impl_->onSynced_ = std::move(reactor); }
void ReplicaClient::changeReactorIs(ChangeReactor reactor) { impl_->onChange_ = std::move(reactor); }
void ReplicaClient::lostReactorIs(LostReactor reactor) { impl_->onLost_ = std::move(reactor); }
ServiceAddress const& ReplicaClient::address() const { return impl_->address_; }
Kiv::Ptr<Sb820Config> const& ReplicaClient::config() const { return impl_->config_; }
bool ReplicaClient::isSynced() const { return impl_->synced_; }
// True from the moment the socket is up, so it can hold while isSynced() is still false.
bool ReplicaClient::isConnected() const { return static_cast<bool>(impl_->connection_); }
bool ReplicaClient::isStopped() const { return impl_->stopped_; }
std::uint64_t ReplicaClient::connections() const { return impl_->connections_; }
void ReplicaClient::close() { impl_->close(); }

} // namespace Hardware::Sb820
