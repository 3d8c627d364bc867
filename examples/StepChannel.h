// StepChannel: the demo's own conversation beside the library's records on
// one attribute-log connection. The source numbers its steps; at each step
// the replica answers with the dump of what it holds, so the source can
// compare the two trees. Records travel in order on the connection, so a
// step marker arrives after every record of the changes before it.
//
// It is a stream adapter of no entity, bound on both ends to one fixed
// entity id far above the ids the streams give out.
//
// Records (attribute ids): 300 step (int number, string label), 301 dump
// (int number, string text), 302 end (nothing: the replica exits).
//
// Ownership: the demultiplexer of the connection's input holds it as its
// reactor; the owner keeps a counted reference while the connection lives.
//
//   auto steps = StepChannel::StepChannelIs(out, demux);
//   steps->stepReactorIs([](int n, std::string const& label) { ... });
//   steps->stepIs(1, "opMode");
#pragma once

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>

#include <functional>
#include <string>
#include <utility>

class StepChannel : public Kiv::Entity::KivNboAttrLogSa {
public:
    static constexpr Kiv::EntityId channelId = 0xfffffffffffffff1ull;
    enum : Kiv::AttributeId { stepAttr = 300, dumpAttr = 301, endAttr = 302 };

    static Kiv::Ptr<StepChannel> StepChannelIs(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                               Kiv::Ptr<Kiv::NboAttrLog::Demuxer> const& demux) {
        Kiv::Ptr<StepChannel> c(new StepChannel(out));
        c->doEntityIdIs(channelId, demux, true);
        return c;
    }

    void stepReactorIs(std::function<void(int, std::string const&)> r) { onStep_ = std::move(r); }
    void dumpReactorIs(std::function<void(int, std::string const&)> r) { onDump_ = std::move(r); }
    void endReactorIs(std::function<void()> r) { onEnd_ = std::move(r); }

    void stepIs(int number, std::string const& label) { send(stepAttr, number, label); }
    void dumpIs(int number, std::string const& text) { send(dumpAttr, number, text); }
    void endIs() {
        Kiv::NboAttrLog::Out& out = *nboAttrLogOut();
        out.nextHeaderIs({channelId, endAttr, false, 0, 0, false});
        out << Token::open << Token::close;
    }

    void handleAttrDeserialization(Kiv::AttributeId id, DeserializationOptions, unsigned int,
                                   Kiv::Ptr<Kiv::NboAttrLog::In> const& input) override {
        Kiv::Ptr<Kiv::NboAttrLog::In> in = input ? input : pairedIn();
        if (!in) return;
        if (id == endAttr) {
            if (onEnd_) onEnd_();
            return;
        }
        int const number = in->nextint();
        std::string const text = in->nextString().str();
        if (id == stepAttr && onStep_) onStep_(number, text);
        if (id == dumpAttr && onDump_) onDump_(number, text);
    }

private:
    using Token = Kiv::Connection::Out::TransactToken;
    explicit StepChannel(Kiv::Ptr<Kiv::NboAttrLog::Out> const& out)
        : Kiv::Entity::KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, out, nullptr) {}

    void send(Kiv::AttributeId id, int number, std::string const& text) {
        Kiv::NboAttrLog::Out& out = *nboAttrLogOut();
        out.nextHeaderIs({channelId, static_cast<std::int32_t>(id), true, 0, 0, false});
        out << Token::open << number << Kiv::String8(text) << Token::close;
    }

    std::function<void(int, std::string const&)> onStep_, onDump_;
    std::function<void()> onEnd_;
};
