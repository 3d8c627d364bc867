// LedOffset in a record: it takes no bytes. Written and read between two
// other payload values, so a stray byte either way shows in their bytes.
#include "Link.h"

#include "values/LedOffset.h"

#include <gtest/gtest.h>

namespace replicationTest {
namespace {

using Hardware::Sb820::LedOffset;
using Token = Kiv::Connection::Out::TransactToken;

TEST(LedOffsetRecord, TakesNoBytesEitherWay) {
    // No demultiplexer: the record stays buffered for the test to read.
    auto [a, b] = Kiv::ByteConnection::inProcessPairIs(Kiv::NboAttrLog::factory());
    auto const out = Kiv::dynamicPtrCast<Kiv::NboAttrLog::Out>(a->out());
    out->nextHeaderIs({5, 300, false, 1, 0, false});
    *out << Token::open << 0x01020304u;
    Kiv::Ptr<Kiv::NboAttrLog::Out> const& same = out << LedOffset();
    EXPECT_EQ(&same, &out);
    *out << true << Token::close;

    auto const [p, n] = out->pendingBytes();
    EXPECT_EQ(Bytes(p, p + n), record(5, 300, false, 1, 0, false, Payload().u32(0x01020304u).u8(1)));

    Kiv::ByteConnection::deliver(a, b);
    auto const in = Kiv::dynamicPtrCast<Kiv::NboAttrLog::In>(b->in());
    ASSERT_TRUE(in->recordReady());
    in->nextRecord();
    EXPECT_EQ(in->nextU32(), 0x01020304u);
    LedOffset const value(in.ptr(), Kiv::StreamBogon());
    EXPECT_EQ(value, LedOffset());
    EXPECT_EQ(in->position(), 4u);
    EXPECT_TRUE(in->nextbool());
    EXPECT_EQ(in->remaining(), 0u);
}

} // namespace
} // namespace replicationTest
