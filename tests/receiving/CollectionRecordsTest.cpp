// The configuration's child and collection records as they leave the
// stream: deletion records, and a whole-collection flow that a full stream
// interrupts and that resumes at its bookmark.
#include "RandomChanges.h"

#include "replication/Sb820ConfigKivNboAttrLogSa.h"

#include <Kiv/NboAttrLogDemuxer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::windowOf;

// A source configuration with its adapter on a's output; b's input keeps
// the records (it has no demultiplexer) for the test to read.
struct Source {
    Kiv::Ptr<Kiv::ByteConnection> a, b;
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
    Kiv::Ptr<Fru::PciHam> w = windowOf(*config);
    Kiv::Ptr<Sb820Config::KivNboAttrLogSa> sa;

    Source() {
        std::tie(a, b) = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
        Kiv::NboAttrLog::Demuxer::DemuxerIs(Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(a->in()));
        Kiv::Kiv_BitSet bits;
        bits.set(26, true);
        sa = Kiv::dynamicPtrCast<Sb820Config::KivNboAttrLogSa>(config->kivNboAttrLogSaIs(bits, 1, out(), nullptr));
        sa->kivOnInit();
    }
    Kiv::Ptr<Kiv::NboAttrLog::Out> out() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(a->out()); }
    Kiv::Ptr<Kiv::NboAttrLog::In> in() const { return Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(b->in()); }
    void dropQueued() {
        Kiv::ByteConnection::deliver(a, b);
        while (in()->recordReady()) {
            in()->nextRecord();
            in()->recordEnd();
        }
    }
    // "own attr first-flag | key +bytes left" of every record of the
    // configuration's adapter that arrived (the children's own records,
    // sent by their adapters, are left out).
    std::vector<std::string> records() {
        Kiv::ByteConnection::deliver(a, b);
        std::vector<std::string> r;
        while (in()->recordReady()) {
            Kiv::NboAttrLog::MsgHeader const h = in()->nextRecord();
            std::string text = (h.entityId == sa->entityId() ? "own " : "other ") + std::to_string(h.attrId) + " " +
                               (h.firstFlag ? "true" : "false") + " |";
            if (h.attrId == 137) {
                int const attr = in()->nextint();
                unsigned const type = in()->nextU32();
                in()->nextU32();   // the marker's number
                text += " marker " + std::to_string(attr) + " " + std::to_string(type);
            } else if (h.attrId == -259 || h.attrId == 259) {
                text += " " + in()->nextString().str();
            }
            text += " +" + std::to_string(in()->remaining());
            in()->recordEnd();
            if (h.entityId == sa->entityId()) r.push_back(text);
        }
        return r;
    }
};

TEST(CollectionRecords, DeletionRecordsCarryTheKeyOrNothing) {
    Source s;
    s.config->gpoIs("g1", output, s.w, 1, activeHi);
    s.dropQueued();
    s.config->gpoDel("g1");
    s.config->hamDel();
    EXPECT_EQ(s.records(), (std::vector<std::string>{"own -259 true | g1 +0", "own -258 false | +0"}));
}

TEST(CollectionRecords, AFullStreamBookmarksTheNextMemberAndTheFlowResumesThere) {
    Source s;
    for (char const* n : {"g1", "g2", "g3"}) s.config->gpoIs(n, output, s.w, 1, activeHi);
    std::vector<std::string> names;
    for (auto i = s.config->gpoIterConst(); i.ptr(); ++i) names.push_back(i->name().str());
    s.dropQueued();

    Kiv::Ptr<Kiv::NboAttrLog::FlowOut> f = s.sa->flowOutIs(s.out(), {}, false, Kiv::NboAttrLog::FlowOut::noStart);
    f->attrIdIs(259);
    s.sa->flowOutSet(f);
    // As in a flow-out pass (bit 22): each element is written at once, and
    // the stream, full after the first record, stops the walk.
    Kiv::Kiv_BitSet bits = s.sa->kiv_bitSet();
    bits.set(22, true);
    s.sa->kiv_bitSetIs(bits);
    s.out()->capacityIs(1);
    EXPECT_FALSE(s.sa->kivHandleGpoSerializeColl());
    ASSERT_TRUE(f->bookmark());
    EXPECT_EQ(*static_cast<Kiv::Name*>(f->bookmark()), names[1]);
    std::vector<std::string> first = s.records();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "own 137 false | marker 259 0 +0");
    EXPECT_EQ(first[1].substr(0, 17 + names[0].size()), "own 259 true | " + names[0] + " +");

    s.out()->capacityIs(1 << 20);
    EXPECT_TRUE(s.sa->kivHandleGpoSerializeColl());
    EXPECT_FALSE(f->bookmark());
    std::vector<std::string> rest = s.records();
    ASSERT_EQ(rest.size(), 3u) << "no opening marker again";
    EXPECT_EQ(rest[0].substr(0, 17 + names[1].size()), "own 259 true | " + names[1] + " +");
    EXPECT_EQ(rest[1].substr(0, 17 + names[2].size()), "own 259 true | " + names[2] + " +");
    EXPECT_EQ(rest[2], "own 137 false | marker 259 2 +0");
}

TEST(CollectionRecords, RemountingTheParentUnbindsEveryChildAdapter) {
    Source s;
    s.config->gpoIs("g1", output, s.w, 1, activeHi);
    s.config->fanControllerIs("fans");
    Kiv::Ptr<Kiv::NboAttrLog::Out const> key(s.out());
    ASSERT_TRUE(s.config->gpo("g1")->kivNboAttrLogSa(key));
    ASSERT_TRUE(s.config->fanController()->kivNboAttrLogSa(key));
    EXPECT_FALSE(s.sa->gpoNboAttrLogAdapter(s.config->gpo("g1"))) << "always null";
    s.sa->doRemountSelf(nullptr);
    EXPECT_FALSE(s.config->gpo("g1")->kivNboAttrLogSa(key));
    EXPECT_FALSE(s.config->fanController()->kivNboAttrLogSa(key));
}

} // namespace
