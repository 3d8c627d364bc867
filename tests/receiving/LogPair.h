// An in-process attribute-log pair for receiving-side tests: records are
// written on a's output and read on b's input, whose demultiplexer resolves
// entity references through the ids bound with entityIs.
#pragma once

#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/NboAttrLogDemuxer.h>

#include <tuple>
#include <vector>

namespace Sb820Test {

struct LogPair {
    using Token = Kiv::Connection::Out::TransactToken;

    Kiv::Ptr<Kiv::ByteConnection> a, b;
    Kiv::Ptr<Kiv::NboAttrLog::Demuxer> demux;
    std::vector<Kiv::Ptr<Kiv::StreamAdapter>> bound;

    LogPair() {
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        outB()->sideIs(1);
        demux = Kiv::NboAttrLog::Demuxer::DemuxerIs(inB());
    }
    Kiv::Ptr<Kiv::NboAttrLog::Out> outA() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(a->out()); }
    Kiv::Ptr<Kiv::NboAttrLog::Out> outB() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(b->out()); }
    Kiv::Ptr<Kiv::NboAttrLog::In> inB() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(b->in()); }

    // Makes `e` known on b's side under `id`, as a replica knows an entity it received.
    void entityIs(Kiv::Entity* e, Kiv::EntityId id) {
        Kiv::Ptr<Kiv::StreamAdapter> sa(new Kiv::Entity::KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, outB(), nullptr));
        sa->notifierEntityIs(e);
        sa->doEntityIdIs(id, demux, true);
        bound.push_back(sa);
    }

    void deliver() { Kiv::ByteConnection::deliver(a, b); }

    // A creation record as a sender writes it: the type names, then the
    // constructor arguments that `args` writes, then the new entity's id.
    template <class Args>
    void creationIs(std::vector<char const*> const& types, Args args, Kiv::EntityId id) {
        Kiv::NboAttrLog::Out& out = *outA();
        out.nextHeaderIs({Kiv::NboAttrLog::creationEntityId, 136, true, 0, 0, false});
        out << Token::open;
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
        for (char const* t : types) out << Kiv::TypeId(t);
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
        args(out);
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::entityId);
        out << id << Token::close;
    }
};

} // namespace Sb820Test
