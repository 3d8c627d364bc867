// Each receiving limit, passed by a real source: the record over it is
// refused before anything of it is applied, the refusal is counted and
// closes the connection, and the source resyncs the same replica on its
// next connection.
#include "RandomChanges.h"
#include "ReplicationPair.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::ReplicationPair;
using TestSupport::treeDump;

struct LimitCase {
    char const* what;
    std::function<void(Kiv::ReceiveLimits&)> limit;
    std::function<void(Sb820Config&)> change;   // after the first sync was queued
    char const* refusal;                        // how the refusal's text begins
};

TEST(ReceivingLimits, ARecordOverALimitChangesNothingClosesTheConnectionAndAResyncRestores) {
    auto none = [](Sb820Config&) {};
    LimitCase const cases[] = {
        {"largest record", [](auto& l) { l.maxRecordBytes = 200; },
         [](Sb820Config& c) { c.gpoIs(std::string(300, 'r'), output, c.ham(), 9, activeHi); },
         "record of 3"},
        {"longest string", [](auto& l) { l.maxStringBytes = 40; },
         [](Sb820Config& c) { c.ledBlockIs(std::string(50, 's'), 1, 2, nullptr); },
         "string of 50 bytes refused: the limit is 40"},
        {"most entities", [](auto& l) { l.maxEntities = 4; }, none, "entity id "},
        {"most records in one transaction", [](auto& l) { l.maxTransactionRecords = 2; }, none,
         "record refused: the transaction of entity id "},
    };
    for (LimitCase const& c : cases) {
        SCOPED_TRACE(c.what);
        Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("chip");
        Kiv::Ptr<Fru::PciHam> w = Sb820Test::windowOf(*config);
        for (char g = 'a'; g <= 'e'; ++g)
            config->gpoIs(std::string(1, g), output, w, static_cast<unsigned>(g - 'a'), activeHi);
        config->fanControllerIs("fans");
        ReplicationPair r;
        c.limit(r.limits);
        r.connectQuietly(config);
        c.change(*config);

        bool refused = false;
        while (!refused) {
            std::string const before = r.replicaConfig ? treeDump(*r.replicaConfig) : std::string();
            ASSERT_TRUE(r.deliverOneRecord()) << "every record was accepted; " << r.why();
            if (r.replicaIn().refusedRecords() == 0) continue;
            refused = true;
            EXPECT_EQ(r.replicaConfig ? treeDump(*r.replicaConfig) : std::string(), before)
                << "the refused record changed the replica";
        }
        EXPECT_EQ(r.replicaIn().lastRefusal().view().rfind(c.refusal, 0), 0u) << r.why();
        EXPECT_EQ(r.replicaIn().refusedRecords(), 1u);
        EXPECT_TRUE(r.b->isClosed());
        EXPECT_EQ(r.replicaIn().bufferedBytes(), 0u);

        // A new connection, within the usual limits: the same replica, resynchronised.
        Kiv::Ptr<Sb820Config> const replica = r.replicaConfig;
        r.limits = {};
        r.connect(config);
        ASSERT_TRUE(r.replicaConfig) << r.why();
        if (replica) {
            EXPECT_EQ(r.replicaConfig, replica);
        }
        EXPECT_EQ(treeDump(*r.replicaConfig), treeDump(*config)) << r.why();
    }
}

} // namespace
