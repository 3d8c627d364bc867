/*
 * Serves one configuration to many replicas over listening sockets. A listener hands each new
 * connection to accepted(), which checks the peer's credentials, sets the output limits, files the
 * connection in served_ under a fresh number and builds its SourceLink. When the connection
 * closes, the link's reactor calls dropped(), which takes the entry out of the map, sorts out the
 * cause and folds the counts into closedTotals_. Totals are therefore closedTotals_ plus the
 * entries still in the map. close() ends the listeners first and the replicas after them, and the
 * destructor runs it too.
 */
#include "replication/ConfigServer.h"

#include "entities/Sb820Config.h"
#include "replication/SourceLink.h"
#include "replication/internal/LinkChannel.h"

#include <Kiv/Exception.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/SocketConnection.h>
#include <Kiv/Trace.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace Hardware::Sb820 {

namespace {

using CloseCause = Kiv::Connection::CloseCause;

// The handle is allocated once and not deleted, so a line logged while static objects are being
// destroyed still finds it.
void traced(std::string const& line) {
    static Kiv::TraceHandle& trace = *new Kiv::TraceHandle("Sb820Service", true);   // on unless turned off
    if (trace.enabled(1) || Kiv::coverageStream_)
        Kiv::traceHelper("<unknown>", 1, trace.enabled(1), "HwSb820", __LINE__, "Hardware::Sb820::ConfigServer", line);
}

// Adds field by field: a counter added to the struct must be added here too, or it stays out of
// closedTotals_ and of the totals.
void added(ConfigServer::Counters& to, ConfigServer::Counters const& c) {
    to.connections += c.connections;
    to.refusedPeers += c.refusedPeers;
    to.recordsOut += c.recordsOut;
    to.bytesOut += c.bytesOut;
    to.recordsIn += c.recordsIn;
    to.bytesIn += c.bytesIn;
    to.refusedWrites += c.refusedWrites;
    to.failedRecords += c.failedRecords;
    to.unroutedRecords += c.unroutedRecords;
    to.abandonedRecords += c.abandonedRecords;
    to.disconnects += c.disconnects;
    to.drops += c.drops;
    to.dropsNotRecords += c.dropsNotRecords;
    to.dropsTooSlow += c.dropsTooSlow;
    to.dropsStalled += c.dropsStalled;
    to.dropsError += c.dropsError;
}

} // namespace

class ConfigServer::Impl {
public:
    // One replica: its connection and the link that serves it.
    struct Served {
        std::uint64_t number;
        std::string peer;
        std::string address;
        Kiv::Ptr<Kiv::SocketConnection> connection;
        // Null from the entry's insertion in served_ until the SourceLink is built, so readers of
        // an entry test it first.
        std::unique_ptr<SourceLink> link;
        bool loggedRefusal = false;

        // Reads the connection and the link afresh at each call; a part that is absent counts as
        // zero. The disconnect and drop counts stay 0 here, since dropped() sets them once the
        // cause is known.
        Counters counters() const {
            Counters c;
            c.connections = 1;
            if (Kiv::Ptr<Kiv::Connection::Out> out = connection->out()) {
                c.recordsOut = out->recordsQueued();
                c.bytesOut = out->bytesSentTotal();
            }
            if (Kiv::Connection::In* in = connection->inRaw()) {
                c.recordsIn = in->recordsReceived();
                c.bytesIn = in->bytesReceived();
            }
            if (link) {
                SourceLink::Counters const l = link->counters();
                c.refusedWrites = l.refusedWrites;
                c.failedRecords = l.failedRecords;
                c.unroutedRecords = l.unroutedRecords;
                c.abandonedRecords = l.abandonedRecords;
            }
            return c;
        }
    };

    Impl(Kiv::Ptr<Kiv::Activity> const& activity, Kiv::Ptr<Sb820Config> const& config, Settings settings)
        : activity_(activity), config_(config), settings_(std::move(settings)) {
        // Refused at construction, so the rest of the class uses both without testing them.
        if (!activity_ || !config_) Kiv::throwRangeException("null ValidPtr");
    }

    void log(std::string const& line) const {
        if (settings_.log)
            settings_.log(line);
        else
            traced(line);
    }

    void listenIs(ServiceAddress const& address) {
        if (closed_) Kiv::throwRangeException("the server for '" + config_->name().str() + "' is closed");
        // Replicas are told where they connected as it is served: a TCP port
        // 0 is known once the listener has taken one.
        auto served = std::make_shared<ServiceAddress>(address);
        // The callback outlives this call, so it shares ownership of the address and reads it at
        // each accept; a copy made here would keep port 0.
        auto accept = [this, served](Kiv::Ptr<Kiv::SocketConnection> const& c) { accepted(c, *served); };
        Kiv::Ptr<Kiv::SocketListener> l =
            address.isTcp() ? Kiv::SocketListener::tcpListenerIs(activity_, address.host(), address.port(),
                                                                 Kiv::NboAttrLog::factory(), accept)
                            : Kiv::SocketListener::unixListenerIs(activity_, address.path(), Kiv::NboAttrLog::factory(),
                                                                  accept);
        // Asked for port 0 and given 40123, say, the shared address now has port 40123: accepted()
        // logs that one, and addresses() returns it.
        if (address.isTcp()) *served = address.withPort(l->port());
        listeners_.emplace_back(*served, l);
    }

    // One match is enough: the server's effective user, a listed user or a listed group. With the
    // server running as user 0 and allowedGroups holding 1000, a peer with uid 1001 and gid 1000
    // gets in by its group. `why` is written only on refusal.
    bool allowed(Kiv::SocketConnection::PeerCredentials const& p, std::string& why) const {
        if (p.uid == ::geteuid()) return true;
        auto has = [](std::vector<std::uint32_t> const& v, std::uint32_t x) {
            return std::find(v.begin(), v.end(), x) != v.end();
        };
        if (has(settings_.allowedUsers, p.uid) || has(settings_.allowedGroups, p.gid)) return true;
        why = "user " + std::to_string(p.uid) + " (group " + std::to_string(p.gid) + ") is not allowed";
        return false;
    }

    void accepted(Kiv::Ptr<Kiv::SocketConnection> const& c, ServiceAddress const& address) {
        std::string const peer = c->peerText().str();
        std::string const where = address.text();
        std::string why;
        if (auto credentials = c->peerCredentials(); credentials && !allowed(*credentials, why)) {
            // Counted straight into the totals, because a refused peer gets no entry in served_
            // and so does not count as a connection.
            ++closedTotals_.refusedPeers;
            log("refused " + peer + " on " + where + ": " + why);
            refusedTold(c, why);
            return;
        }
        // The limits go on before the SourceLink is made, since making it already sends the tree
        // and that output must be bounded too.
        c->outputLimitIs(settings_.outputLimit);
        c->stallLimitIs(settings_.stallLimit);
        c->out()->capacityIs(settings_.outputCapacity);
        // Incremented before use, so the first replica is 1; a number is not given out again, even
        // when serving that replica fails below.
        std::uint64_t const number = ++numbered_;
        auto served = std::make_unique<Served>();
        // Stays valid after the move into the map: only the owning pointer moves, not the object.
        Served& s = *served;
        s.number = number;
        s.peer = peer;
        s.address = where;
        s.connection = c;
        served_[number] = std::move(served);
        log("replica " + std::to_string(number) + " (" + peer + ") connected on " + where);
        SourceLink::Settings link;
        link.writable = settings_.writable;
        try {
            s.link = std::make_unique<SourceLink>(c, config_, link);
        } catch (std::exception const& e) {
            // Serving it failed (out of memory, say): this replica goes, the server stays.
            log("replica " + std::to_string(number) + " (" + peer + ") dropped: " + e.what());
            // No reactor is set at this point, so nothing else would remove the entry.
            c->close();
            served_.erase(number);
            return;
        }
        // The reactors carry the number, not a pointer to the entry: a call that comes after the
        // entry has gone finds nothing in the map and returns.
        s.link->refusedReactorIs([this, number](std::string const& why) { refusedRecord(number, why); });
        s.link->closedReactorIs([this, number] { dropped(number); });
        // A close during the SourceLink's construction came before the reactor was set, so it is
        // handled here. Should dropped() run twice for a number, the second call finds no entry.
        if (c->isClosed()) dropped(number);   // gone while the tree went out
    }

    // Tells the peer why, then closes: a replica of this library reports it.
    void refusedTold(Kiv::Ptr<Kiv::SocketConnection> const& c, std::string const& why) {
        try {
            Kiv::Ptr<Kiv::NboAttrLog::Out> out = Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(c->out());
            Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux =
                Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(c->in()));
            Kiv::Ptr<replication::LinkChannel> channel = replication::LinkChannel::LinkChannelIs(out, demux);
            channel->refusedIs(why);
            channel->doRemountSelf(nullptr);
        } catch (Kiv::Exception const&) {
            // It goes all the same.
        }
        // From the loop: the record leaves before the socket closes.
        activity_->post([c] { c->close("refused"); });
    }

    // Only logs, and only the first refusal: if replica 2 has three records refused, one line
    // appears, while the count comes from the link's own counters.
    void refusedRecord(std::uint64_t number, std::string const& why) {
        auto it = served_.find(number);
        if (it == served_.end() || it->second->loggedRefusal) return;
        it->second->loggedRefusal = true;   // one line per replica; the rest are counted
        log("replica " + std::to_string(number) + " (" + it->second->peer + ") sent a record that was refused: " + why);
    }

    void dropped(std::uint64_t number) {
        auto it = served_.find(number);
        if (it == served_.end()) return;
        // Shared rather than unique because the function posted at the end must be copyable, and
        // that function keeps the connection and link alive until the loop runs it.
        std::shared_ptr<Served> gone(std::move(it->second));
        served_.erase(it);
        // Taken while the link and connection still exist; the cause is added to this copy below.
        Counters c = gone->counters();
        Kiv::Connection const& conn = *gone->connection;
        CloseCause const cause = conn.closeCause();
        std::string reason = conn.closeReason().str();
        if (reason.empty()) reason = "the connection closed";
        std::string const who = "replica " + std::to_string(number) + " (" + gone->peer + ")";
        // A close made on this side (CloseCause::local) matches neither branch: its traffic is
        // still added to the totals, but it is no disconnect or drop and gets no line.
        if (cause == CloseCause::peerClosed) {
            ++c.disconnects;
            log(who + " disconnected: " + reason);
        } else if (cause != CloseCause::local) {
            ++c.drops;
            // Each drop adds to one cause as well, so the four causes sum to drops: a replica that
            // was too slow gives drops 1 and dropsTooSlow 1. A cause without a case of its own
            // counts as an error.
            switch (cause) {
            case CloseCause::notRecords: ++c.dropsNotRecords; break;
            case CloseCause::tooSlow: ++c.dropsTooSlow; break;
            case CloseCause::stalled: ++c.dropsStalled; break;
            default: ++c.dropsError; break;
            }
            log(who + " dropped: " + reason);
        }
        added(closedTotals_, c);
        // Let go from the loop: this runs inside the connection's own close.
        activity_->post([gone] {});
    }

    // For example, two departed replicas with 100 and 50 records out and a connected one with 30
    // give 180.
    Counters counters() const {
        Counters total = closedTotals_;
        for (auto const& [n, s] : served_) added(total, s->counters());
        return total;
    }

    // Listed by ascending number, the map's order. A replica whose link is not built yet shows as
    // not synced.
    std::vector<Replica> replicas() const {
        std::vector<Replica> out;
        for (auto const& [n, s] : served_)
            out.push_back({s->number, s->peer, s->address, s->link && s->link->isSynced(), s->counters()});
        return out;
    }

    void close() {
        // Set first, so that listenIs refuses from here on; the listeners go next, so that no new
        // peer arrives while the replicas are let go. A second call finds both containers empty
        // and does nothing more.
        closed_ = true;
        for (auto& [address, l] : listeners_) l->close();
        listeners_.clear();
        while (!served_.empty()) {
            // Holds the connection through its own close, during which dropped() erases the entry.
            // The loop takes begin() anew each time for the same reason.
            Kiv::Ptr<Kiv::SocketConnection> c = served_.begin()->second->connection;
            std::uint64_t const number = served_.begin()->first;
            c->close("the server closed");
            // A connection that had already closed calls no reactor, and without this its entry
            // would stay and the loop would not end.
            if (served_.count(number)) dropped(number);   // closed before: no reactor
        }
    }

    Kiv::Ptr<Kiv::Activity> activity_;
    Kiv::Ptr<Sb820Config> config_;
    Settings settings_;
    std::vector<std::pair<ServiceAddress, Kiv::Ptr<Kiv::SocketListener>>> listeners_;
    std::map<std::uint64_t, std::unique_ptr<Served>> served_;
    // The sums of replicas that have gone, and the count of refused peers.
    Counters closedTotals_;
    std::uint64_t numbered_ = 0;
    bool closed_ = false;
};

Kiv::Ptr<ConfigServer> ConfigServer::ConfigServerIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                    Kiv::Ptr<Sb820Config> const& config) {
    return ConfigServerIs(activity, config, Settings());
}

Kiv::Ptr<ConfigServer> ConfigServer::ConfigServerIs(Kiv::Ptr<Kiv::Activity> const& activity,
                                                    Kiv::Ptr<Sb820Config> const& config, Settings settings) {
    // Impl is built first, so a null activity or configuration throws before a server exists. The
    // constructor is private, hence the plain new.
    return Kiv::Ptr<ConfigServer>(new ConfigServer(std::make_unique<Impl>(activity, config, std::move(settings))));
}

ConfigServer::ConfigServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ConfigServer::~ConfigServer() { impl_->close(); }

void ConfigServer::listenIs(ServiceAddress const& address) { impl_->listenIs(address); }

// Copies in the order the addresses were added; empty after close(), which clears the listeners.
std::vector<ServiceAddress> ConfigServer::addresses() const {
    std::vector<ServiceAddress> out;
    for (auto const& [address, l] : impl_->listeners_) out.push_back(address);
    return out;
}

ConfigServer::Counters ConfigServer::counters() const { return impl_->counters(); }
std::vector<ConfigServer::Replica> ConfigServer::replicas() const { return impl_->replicas(); }
Kiv::Ptr<Sb820Config> const& ConfigServer::config() const { return impl_->config_; }
void ConfigServer::close() { impl_->close(); }

} // namespace Hardware::Sb820
