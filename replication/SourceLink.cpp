/*
 * Puts one configuration on an attribute-log stream and tracks when its first full copy has been
 * sent. The Impl constructor wires the stream's reactors first and starts the configuration's
 * adapter after them, because sending the tree can already call back into announced().
 * syncedWhenSent() then either finishes or arms itself on the stream's room reactor, while
 * failed() sorts the errors of incoming records into two counters. The option bits are shared by
 * the configuration's adapter and those of announced entities, so the same write setting reaches
 * them all. detach() undoes the wiring and is reached from a close, from the owner or from the
 * destructor.
 */
#include "replication/SourceLink.h"

#include "entities/Sb820Config.h"
#include "replication/internal/LinkChannel.h"

#include <Kiv/Exception.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivType.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/StreamAdapter.h>
#include <Models/NamedEntitiesAttrLog.h>

#include <vector>

namespace Hardware::Sb820 {

namespace {

// Bit 26 lets an adapter write at all; bit 3 makes the peer a read-only
// proxy, whose writes the receiving side refuses.
constexpr unsigned writeBit = 26;
// IncomingEntry tests the same bit number before it applies a record, so the two constants must
// stay equal.
constexpr unsigned readOnlyProxyBit = 3;
// Must match the start of the text that IncomingEntry throws; if the two drift apart, refused
// writes are counted as failed records.
constexpr char readOnlyRefusal[] = "write-update from readonly proxy: ";

} // namespace

class SourceLink::Impl {
public:
    Impl(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> const& config, Settings settings)
        : connection_(connection), config_(config) {
        if (!connection_ || !config_) Kiv::throwRangeException("null ValidPtr");
        out_ = Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(connection_->out());
        Kiv::Ptr<Kiv::NboAttrLog::In> in = Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(connection_->in());
        if (!out_ || !in) Kiv::throwRangeException("a source link needs an attribute-log connection");
        Models::namedEntitiesReplicable();
        demux_ = Kiv::NboAttrLog::Demuxer::DemuxerIs(in);
        demux_->failedReactorIs([this](Kiv::NboAttrLog::MsgHeader const&, std::exception const& e) { failed(e); });
        channel_ = replication::LinkChannel::LinkChannelIs(out_, demux_);
        out_->isWritableIs(settings.writable);
        bits_.set(writeBit, true);
        // With the default settings this bit is set, and IncomingEntry then throws on a peer's
        // write unless the adapter allows that attribute or can be made writable.
        bits_.set(readOnlyProxyBit, !settings.writable);
        out_->referentReactorIs([this](Kiv::Entity const& e) { announced(e); });
        connection_->closedReactorIs([this] {
            detach();
            if (auto r = std::move(onClosed_)) r();
        });
        // Takes the configuration's id on the stream and sends its creation
        // record with everything it holds.
        adapter_ = config_->kivNboAttrLogSaIs(bits_, 1, out_, nullptr);
        adapter_->kivInstantiateSerialize();
        // A tree that fits in the buffer is finished here, before the caller can install a
        // reactor; syncedReactorIs() covers that case by calling at once.
        syncedWhenSent();
    }

    ~Impl() {
        *alive_ = false;
        // The connection is counted and may outlive this object, while its close reactor captures
        // this.
        if (connection_) connection_->closedReactorIs({});
        detach();
    }

    void detach() {
        // Goes first: announced() appends to referents_, and an append during the loop below would
        // invalidate its iterators.
        if (out_) out_->referentReactorIs({});
        // Off the stream, children included; the demultiplexer forgets them.
        if (Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa = std::move(adapter_)) sa->doRemountSelf(nullptr);
        for (Kiv::Ptr<Kiv::StreamAdapter> const& r : referents_) r->doRemountSelf(nullptr);
        referents_.clear();
        if (Kiv::Ptr<replication::LinkChannel> c = std::move(channel_)) c->doRemountSelf(nullptr);
        // demux_ and out_ themselves are kept, so counters() can still read them after a detach.
        if (demux_) demux_->failedReactorIs({});
    }

    // The tree is out when the adapter's flow has nothing left and the
    // stream has room; otherwise it is asked again at the next drain.
    void syncedWhenSent() {
        // synced_ keeps the record from being sent twice; a missing adapter_ or channel_ means the
        // link was detached while it waited for room.
        if (synced_ || !adapter_ || !channel_) return;
        Kiv::Ptr<Kiv::NboAttrLog::FlowOut> const f = adapter_->flowOut();
        // Unfinished means unsent attributes, a collection stopped at a bookmark, or a flow marked
        // incomplete. Having no flow-out counts as finished.
        bool const pending = f && (f->hasDirtyAttributes() || f->bookmark() ||
                                   (f->kivDataBits() & Kiv::NboAttrLog::FlowOut::dataBitIncomplete));
        if (pending || !out_->hasSufficientBuffer()) {
            // The shared flag is captured by value, so the check reads no member of an Impl that
            // may be gone.
            out_->roomReactorIs([this, alive = alive_] {
                if (*alive) syncedWhenSent();
            });
            return;
        }
        channel_->syncedIs();
        // Set before the reactor runs, so isSynced() is already true inside it.
        synced_ = true;
        if (auto r = std::move(onSynced_)) r();
    }

    // An entity a record is about to name: its own creation record first,
    // when its type replicates.
    void announced(Kiv::Entity const& e) {
        Kiv::KivType const* type = e.fwkType();
        if (!type || !type->isReplicable()) return;
        Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> n =
            type->stateAdapterIs(Kiv::Ptr<Kiv::Entity>(const_cast<Kiv::Entity*>(&e)), bits_, 1, out_, nullptr);
        if (!n || !n->isStreamAdapter()) return;
        Kiv::Ptr<Kiv::StreamAdapter> sa(static_cast<Kiv::StreamAdapter*>(n.ptr()));
        // Held until detach(), which takes it off the stream.
        referents_.push_back(sa);
        out_->interposedRecordIs([&] { sa->kivInstantiateSerialize(); });
    }

    void failed(std::exception const& e) {
        // An internal refusal says what in its condition; the rest in what().
        auto const* internal = dynamic_cast<Kiv::InternalException const*>(&e);
        std::string const why = internal ? internal->condition().str() : std::string(e.what());
        // rfind at position 0 tests only the start of the text: "write-update from readonly proxy:
        // sb820/fan0" adds to refusedWrites_, while the same words later in a message add to
        // failedRecords_.
        if (why.rfind(readOnlyRefusal, 0) == 0)
            ++refusedWrites_;
        else
            ++failedRecords_;
        if (onRefused_) onRefused_(why);
    }

    Kiv::Ptr<Kiv::ByteConnection> connection_;
    Kiv::Ptr<Sb820Config> config_;
    Kiv::Ptr<Kiv::NboAttrLog::Out> out_;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux_;
    Kiv::Ptr<replication::LinkChannel> channel_;
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> adapter_;
    std::vector<Kiv::Ptr<Kiv::StreamAdapter>> referents_;
    Kiv::Kiv_BitSet bits_;
    // Goes true once and stays true, after detach() too.
    bool synced_ = false;
    std::uint64_t refusedWrites_ = 0, failedRecords_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // for room reactors that outlive the link
    std::function<void()> onSynced_, onClosed_;
    std::function<void(std::string const&)> onRefused_;
};

SourceLink::SourceLink(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> const& config)
    : SourceLink(connection, config, Settings()) {}

SourceLink::SourceLink(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> const& config,
                       Settings settings)
    : impl_(std::make_unique<Impl>(connection, config, settings)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
SourceLink::~SourceLink() = default;

Kiv::Ptr<Kiv::ByteConnection> const& SourceLink::connection() const { return impl_->connection_; }
Kiv::Ptr<Sb820Config> const& SourceLink::config() const { return impl_->config_; }
bool SourceLink::isSynced() const { return impl_->synced_; }

SourceLink::Counters SourceLink::counters() const {
    Counters c;
    c.refusedWrites = impl_->refusedWrites_;
    c.failedRecords = impl_->failedRecords_;
    c.unroutedRecords = impl_->demux_ ? impl_->demux_->unroutedRecords() : 0;
    c.abandonedRecords = impl_->out_ ? impl_->out_->abandonedRecords() : 0;
    return c;
}

void SourceLink::syncedReactorIs(std::function<void()> reactor) {
    if (impl_->synced_) {
        if (reactor) reactor();   // it has gone out already: told now
        return;
    }
    impl_->onSynced_ = std::move(reactor);
}
void SourceLink::refusedReactorIs(std::function<void(std::string const&)> reactor) {
    impl_->onRefused_ = std::move(reactor);
}
void SourceLink::closedReactorIs(std::function<void()> reactor) { impl_->onClosed_ = std::move(reactor); }
// The close reactor stays installed, so onClosed_ is still called if the connection closes later.
void SourceLink::detach() { impl_->detach(); }

} // namespace Hardware::Sb820
