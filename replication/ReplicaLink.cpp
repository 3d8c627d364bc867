/*
 * Turns the records arriving on one attribute-log connection into a live configuration. The
 * demultiplexer asks a resolver for a factory by type name; the factory makes the entity and then
 * its state adapter, and the first configuration to get an adapter becomes the replica. The link
 * channel then reports the end of the tree, which counts as in sync only if that replica exists.
 * Closing or destroying the link detaches the adapter and channel from the stream but leaves the
 * configuration in place, so a later link can take it as its kept one.
 */
#include "replication/ReplicaLink.h"

#include "entities/Sb820Config.h"
#include "replication/internal/LinkChannel.h"

#include <Kiv/Exception.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivType.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/StreamAdapter.h>
#include <Models/NamedEntitiesAttrLog.h>

namespace Hardware::Sb820 {

namespace {

constexpr unsigned writeBit = 26;   // a replica's own changes go back to its source

} // namespace

class ReplicaLink::Impl {
public:
    Impl(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> kept)
        : connection_(connection), kept_(std::move(kept)) {
        // The checks come before any callback that captures this is installed. When a constructor
        // throws, its destructor does not run, so nothing would take such callbacks out again.
        if (!connection_) Kiv::throwRangeException("null ValidPtr");
        Kiv::Ptr<Kiv::NboAttrLog::Out> out = Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(connection_->out());
        Kiv::Ptr<Kiv::NboAttrLog::In> in = Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(connection_->in());
        if (!out || !in) Kiv::throwRangeException("a replica link needs an attribute-log connection");
        Models::namedEntitiesReplicable();
        demux_ = Kiv::NboAttrLog::Demuxer::DemuxerIs(in);
        Kiv::Kiv_BitSet bits;
        bits.set(writeBit, true);
        demux_->orphanOptionsIs(bits);
        demux_->orphanFactoryResolverIs([this](std::string_view type) { return factoryOf(type); });
        channel_ = replication::LinkChannel::LinkChannelIs(out, demux_);
        // The flag is set before the reactor runs, so isSynced() is already true inside it.
        // Nothing resets it: it stays true after the connection has closed.
        channel_->syncedReactorIs([this] {
            if (!config_) return;   // a source that sent no configuration is not in sync
            synced_ = true;
            if (onSynced_) onSynced_();
        });
        channel_->refusedReactorIs([this](std::string const& why) {
            if (onRefused_) onRefused_(why);
        });
        // The reactor is moved into a local and called last because it may destroy the link. The
        // callable then outlives the member it came from, and nothing of this object is touched
        // after it returns.
        connection_->closedReactorIs([this] {
            detach();
            if (auto r = std::move(onClosed_)) r();
        });
    }

    ~Impl() {
        // Cleared first, because the closed reactor captures this and must not run once
        // destruction has begun.
        if (connection_) connection_->closedReactorIs({});
        detach();
    }

    // Runs when the connection closes and again from the destructor, so each step tests its
    // pointer. The resolver is removed too, since it captures this and the demultiplexer is a
    // counted object that others may hold.
    void detach() {
        if (Kiv::Ptr<Kiv::StreamAdapter> sa = std::move(adapter_)) sa->doRemountSelf(nullptr);
        if (Kiv::Ptr<replication::LinkChannel> c = std::move(channel_)) c->doRemountSelf(nullptr);
        if (demux_) demux_->orphanFactoryResolverIs({});
    }

    // The factory of a type the registry can replicate. The first
    // configuration that arrives is the replica: the kept one when it has
    // the same name.
    Kiv::NboAttrLog::Demuxer::OrphanFactory factoryOf(std::string_view typeName) {
        Kiv::KivType* type = Kiv::KivType::named(Kiv::String8(typeName));
        if (!type || !type->isReplicable()) return {};
        bool const root = type == Sb820Config::_fwkType();
        Kiv::NboAttrLog::Demuxer::OrphanFactory f;
        f.newEntity = [this, type, root](Kiv::Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet bits, unsigned n,
                                         Kiv::PtrInterface* owner) -> Kiv::Ptr<Kiv::Entity> {
            // An entity is made even when the kept one will be used, because the incoming name is
            // known only once the record has been read. With a kept configuration "a", an arriving
            // "a" is dropped in favour of the kept object, while an arriving "b" is used as it is.
            Kiv::Ptr<Kiv::Entity> fresh = type->newEntity(in, bits, n, owner);
            if (root && !config_ && fresh && kept_ && kept_->name() == fresh->name())
                return Kiv::Ptr<Kiv::Entity>(kept_.ptr());
            return fresh;
        };
        f.stateAdapterIs = [this, type, root](Kiv::Ptr<Kiv::Entity> const& e, Kiv::Kiv_BitSet bits, unsigned n,
                                              Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                              Kiv::PtrInterface* owner) -> Kiv::Ptr<Kiv::StreamAdapter> {
            Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> made = type->stateAdapterIs(e, bits, n, out, owner);
            if (!made || !made->isStreamAdapter()) return nullptr;
            Kiv::Ptr<Kiv::StreamAdapter> sa(static_cast<Kiv::StreamAdapter*>(made.ptr()));
            // config_ is set here and not in newEntity, so a configuration whose adapter could not
            // be made never counts as the replica. A second configuration on the same connection
            // finds config_ set and is treated like an entity of another type.
            if (root && !config_) {
                config_ = Kiv::dynamicPtrCast<Sb820Config>(e);
                adapter_ = sa;
            }
            return sa;
        };
        return f;
    }

    Kiv::Ptr<Kiv::ByteConnection> connection_;
    Kiv::Ptr<Sb820Config> kept_;
    Kiv::Ptr<Sb820Config> config_;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux_;
    Kiv::Ptr<replication::LinkChannel> channel_;
    Kiv::Ptr<Kiv::StreamAdapter> adapter_;
    bool synced_ = false;
    std::function<void()> onSynced_, onClosed_;
    std::function<void(std::string const&)> onRefused_;
};

ReplicaLink::ReplicaLink(Kiv::Ptr<Kiv::ByteConnection> const& connection, Kiv::Ptr<Sb820Config> kept)
    : impl_(std::make_unique<Impl>(connection, std::move(kept))) {}

ReplicaLink::~ReplicaLink() = default;

Kiv::Ptr<Kiv::ByteConnection> const& ReplicaLink::connection() const { return impl_->connection_; }
Kiv::Ptr<Sb820Config> const& ReplicaLink::config() const { return impl_->config_; }
bool ReplicaLink::isSynced() const { return impl_->synced_; }
Kiv::NboAttrLog::Demuxer& ReplicaLink::demuxer() const { return *impl_->demux_; }
// Setting a reactor only stores it: one set after the tree has arrived is not called for that
// arrival.
void ReplicaLink::syncedReactorIs(std::function<void()> reactor) { impl_->onSynced_ = std::move(reactor); }
void ReplicaLink::closedReactorIs(std::function<void()> reactor) { impl_->onClosed_ = std::move(reactor); }
void ReplicaLink::refusedReactorIs(std::function<void(std::string const&)> reactor) {
    impl_->onRefused_ = std::move(reactor);
}

} // namespace Hardware::Sb820
