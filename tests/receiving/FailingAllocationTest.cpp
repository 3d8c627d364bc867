// Allocation failure injected at the first, second, ... allocation made
// while one incoming record is delivered and applied, until a run needs no
// failure: no crash, and the replica either untouched by the record or
// fully updated by it. Leaks show under the asan preset's leak check.
#include "Receiver.h"

#include "support/AllocationFailure.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace {

using namespace Hardware::Sb820;
using Sb820Test::dumpOf;
using Sb820Test::Receiver;

struct RecordCase {
    char const* what;
    std::function<void(Receiver&)> before;   // the replica's state, applied without failures
    std::function<void(Receiver&)> record;   // the one record, written on the peer's side
};

TEST(FailingAllocation, OneIncomingRecordIsAppliedWholeOrNotAtAll) {
    auto none = [](Receiver&) {};
    RecordCase const cases[] = {
        {"a scalar", none, [](Receiver& r) { r.record(263, true, [](auto& out) { out << 1; }); }},
        {"a new member", none, [](Receiver& r) { r.gpoCreation("g1", 0x31); }},
        {"a member replaced", [](Receiver& r) { r.gpoCreation("g1", 0x31); },
         [](Receiver& r) { r.gpoCreation("g1", 0x35, 6); }},
        {"a member deleted", [](Receiver& r) { r.gpoCreation("g1", 0x31); },
         [](Receiver& r) { r.record(-259, true, [](auto& out) { out << Kiv::String8("g1"); }); }},
        {"the fan controller", none,
         [](Receiver& r) { r.record(262, true, [](auto& out) { out << Kiv::String8("fans") << Kiv::EntityId(0x51); }, 151); }},
        {"a resync's commit",
         [](Receiver& r) {
             r.ledCreation("l1", 0x41);
             r.ledCreation("l2", 0x45);
             r.marker(260, 0);
             r.ledCreation("l1", 0x41);
         },
         [](Receiver& r) { r.marker(260, 2); }},
    };
    for (RecordCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // The record applied without a failure: what "fully updated" is.
        std::string updated;
        {
            Receiver r;
            c.before(r);
            r.p.deliver();
            c.record(r);
            r.p.deliver();
            ASSERT_EQ(r.p.demux->failedRecords(), 0u) << r.p.demux->lastError();
            updated = dumpOf(r.config.ptr());
        }
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
            Receiver r;
            c.before(r);
            r.p.deliver();
            ASSERT_EQ(r.p.demux->failedRecords(), 0u) << r.p.demux->lastError();
            std::string const untouched = dumpOf(r.config.ptr());
            c.record(r);
            bool failed = false;
            {
                TestSupport::AllocationFailure fail(nth);
                try {
                    r.p.deliver();
                } catch (std::bad_alloc const&) {
                    // Out of the transport's copy of the bytes: the record is lost, nothing applied.
                }
                failed = fail.failed();
            }
            std::string const now = dumpOf(r.config.ptr());
            EXPECT_TRUE(now == untouched || now == updated)
                << "half applied (" << r.p.demux->lastError().str() << "):\n"
                << now << "\nuntouched:\n" << untouched << "\nupdated:\n" << updated;
            if (!failed) {
                EXPECT_EQ(now, updated);
                break;
            }
            ASSERT_LT(nth, 10000) << "the record never completes";
        }
    }
}

} // namespace
