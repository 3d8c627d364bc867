// ConfigLink: one configuration on one attribute-log connection, on either
// end. The source end gives the configuration a state adapter on the
// connection's output, which sends the whole tree at once (a creation
// record, then every child and collection between transaction markers) and
// every change after. The replica end lets its demultiplexer make the
// configuration from that creation record, or, after a reconnection, take
// the replica it already has: the whole tree arrives again and the members
// that the source no longer has are removed at the collections' commits.
// Both ends carry a StepChannel for the demo's own conversation.
//
// When the connection closes, the link takes the configuration's adapter
// off the stream (with every child adapter), so the entities forget the
// dead stream; the configuration itself stays.
//
// Ownership: the link holds the connection, the adapter and the channel;
// the configuration is held by whoever made it (the source's owner, or the
// replica's onConfig reactor).
//
// WARNING: used on the activity's thread only.
//
//   ConfigLink source(connection);
//   source.serve(config);              // the whole tree goes out now
#pragma once

#include "NamedOrphans.h"
#include "StepChannel.h"

#include <HwSb820>

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/KivType.h>
#include <Kiv/NboAttrLogDemuxer.h>
#include <Kiv/SocketConnection.h>

#include <functional>
#include <utility>
#include <vector>

class ConfigLink {
public:
    using Sb820Config = Hardware::Sb820::Sb820Config;
    // Bit 26 lets an adapter write at all; bit 20 clear sends each change at
    // once (deferred only when the stream is full).
    static Kiv::Kiv_BitSet adapterBits() {
        Kiv::Kiv_BitSet bits;
        bits.set(26, true);
        return bits;
    }

    explicit ConfigLink(Kiv::Ptr<Kiv::ByteConnection> const& connection) : connection_(connection) {
        Kiv::Ptr<Kiv::NboAttrLog::In> in = Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(connection->in());
        demux_ = Kiv::NboAttrLog::Demuxer::DemuxerIs(in);
        demux_->orphanOptionsIs(adapterBits());
        steps_ = StepChannel::StepChannelIs(out(), demux_);
        connection->closedReactorIs([this] { linkLost(); });
    }
    ~ConfigLink() {
        connection_->closedReactorIs({});
        if (!connection_->isClosed()) connection_->close();
        linkLost();
        if (steps_) steps_->doRemountSelf(nullptr);
    }
    ConfigLink(ConfigLink const&) = delete;
    ConfigLink& operator=(ConfigLink const&) = delete;

    Kiv::Ptr<Kiv::NboAttrLog::Out> out() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(connection_->out()); }
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> const& demuxer() const { return demux_; }
    StepChannel& steps() const { return *steps_; }
    bool isOpen() const { return !connection_->isClosed(); }
    void close() { connection_->close(); }
    // Called once when the connection closes, after the adapter left it.
    void lostReactorIs(std::function<void()> r) { onLost_ = std::move(r); }

    // Source end: the whole configuration goes out now, its changes after.
    void serve(Kiv::Ptr<Sb820Config> const& config) {
        orphans_ = namedOrphansServed(*config, out());
        adapter_ = config->kivNboAttrLogSaIs(adapterBits(), 1, out(), nullptr);
        // Takes the configuration's id on the stream and sends its creation
        // record with everything it holds.
        adapter_->kivInstantiateSerialize();
    }

    // Replica end: a configuration's creation record makes one with the
    // descriptor, or answers `existing(name)` when that is not null (the
    // replica kept from an earlier connection). `made` is told of each.
    void receive(std::function<Kiv::Ptr<Sb820Config>(Kiv::Name const&)> existing,
                 std::function<void(Kiv::Ptr<Sb820Config> const&)> made) {
        Kiv::NboAttrLog::Demuxer::OrphanFactory factory;
        factory.newEntity = [existing](Kiv::Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet bits, unsigned n,
                                       Kiv::PtrInterface* owner) -> Kiv::Ptr<Kiv::Entity> {
            Kiv::Ptr<Kiv::Entity> fresh = Sb820Config::_fwkType()->newEntity(in, bits, n, owner);
            if (Kiv::Ptr<Sb820Config> kept = existing(fresh->name())) return kept;
            return fresh;
        };
        factory.stateAdapterIs = [this, made](Kiv::Ptr<Kiv::Entity> const& e, Kiv::Kiv_BitSet bits, unsigned n,
                                              Kiv::Ptr<Kiv::NboAttrLog::Out> const& o,
                                              Kiv::PtrInterface* owner) -> Kiv::Ptr<Kiv::StreamAdapter> {
            Kiv::Ptr<Sb820Config> config = Kiv::dynamicPtrCast<Sb820Config>(e);
            if (made) made(config);
            adapter_ = config->kivNboAttrLogSaIs(bits, n, o, owner);
            return adapter_;
        };
        demux_->orphanFactoryIs("Hardware::Sb820::Sb820Config", factory);
        namedOrphansReceived(*demux_);
    }

private:
    void linkLost() {
        // Off the stream, children included; the demultiplexer forgets it too.
        if (Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> sa = std::move(adapter_)) sa->doRemountSelf(nullptr);
        for (Kiv::Ptr<Kiv::StreamAdapter> const& o : orphans_) o->doRemountSelf(nullptr);
        orphans_.clear();
        if (auto r = std::move(onLost_)) r();
    }

    Kiv::Ptr<Kiv::ByteConnection> connection_;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux_;
    Kiv::Ptr<StepChannel> steps_;
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> adapter_;
    std::vector<Kiv::Ptr<Kiv::StreamAdapter>> orphans_;   // the configuration's referents (source end)
    std::function<void()> onLost_;
};
