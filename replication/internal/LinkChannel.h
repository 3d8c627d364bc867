// LinkChannel: the replication link's own records beside the
// configuration's on one attribute-log connection: a stream adapter of no
// entity, bound on both ends to one fixed entity id far above the ids a
// stream gives out (a peer that knows no link channel counts its records
// as unrouted and goes on).
//
// Records (attribute ids):
//   1 synced   no payload; the source sends it once the whole tree has gone
//              out, so the replica knows its copy is complete.
//   2 refused  a string: why the source will not serve this peer (its user);
//              the source closes the connection after it.
//
// Ownership: the demultiplexer of the connection's input holds it as its
// reactor; the link holds a counted reference while the connection lives.
// Runs on the connection's activity thread.
//
//   auto channel = LinkChannel::LinkChannelIs(out, demux);
//   channel->syncedReactorIs([] { ... });   // replica end
//   channel->syncedIs();                    // source end
#pragma once

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>

#include <functional>
#include <string>
#include <utility>

namespace Hardware::Sb820::replication {

class LinkChannel : public Kiv::Entity::KivNboAttrLogSa {
public:
    static constexpr Kiv::EntityId channelId = 0xffffffffffffff01ull;
    static constexpr Kiv::AttributeId syncedAttr = 1;
    static constexpr Kiv::AttributeId refusedAttr = 2;

    static Kiv::Ptr<LinkChannel> LinkChannelIs(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                               Kiv::Ptr<Kiv::NboAttrLog::Demuxer> const& demux) {
        Kiv::Ptr<LinkChannel> c(new LinkChannel(out));
        c->doEntityIdIs(channelId, demux, true);
        return c;
    }

    void syncedReactorIs(std::function<void()> r) { onSynced_ = std::move(r); }
    void refusedReactorIs(std::function<void(std::string const&)> r) { onRefused_ = std::move(r); }

    void syncedIs() {
        Kiv::NboAttrLog::Out& out = *nboAttrLogOut();
        out.nextHeaderIs({channelId, syncedAttr, false, 0, 0, false});
        out << Kiv::Connection::Out::TransactToken::open << Kiv::Connection::Out::TransactToken::close;
    }

    void refusedIs(std::string const& why) {
        Kiv::NboAttrLog::Out& out = *nboAttrLogOut();
        out.nextHeaderIs({channelId, refusedAttr, true, 0, 0, false});
        out << Kiv::Connection::Out::TransactToken::open << Kiv::String8(why)
            << Kiv::Connection::Out::TransactToken::close;
    }

    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions, unsigned int,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override {
        if (id == syncedAttr && onSynced_) onSynced_();
        if (id == refusedAttr && onRefused_) {
            Kiv::Ptr<Kiv::NboAttrLog::In> in = input ? input : pairedIn();
            if (in) onRefused_(in->nextString().str());
        }
    }

private:
    explicit LinkChannel(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out)
        : Kiv::Entity::KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, out, nullptr) {}

    std::function<void()> onSynced_;
    std::function<void(std::string const&)> onRefused_;
};

} // namespace Hardware::Sb820::replication
