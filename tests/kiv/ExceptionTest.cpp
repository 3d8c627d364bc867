/*
 * Checks that the throw functions raise their own exception types with the given text unaltered
 * and the matching id. The table-driven cases catch by std::exception and go on to Kiv::Exception,
 * which gives access to the ids and the message; a separate test pins the concrete types. The
 * remaining tests cover an exception rebuilt as a RangeException and the internal exception, which
 * composes its text from its parts.
 */
#include <Kiv/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct ThrowCase {
    char const* name;
    std::function<void()> raise;
    Kiv::ExceptionId kind;
};

class ThrowFunctions : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(ThrowFunctions, RaiseTheirKindWithTheExactText) {
    try {
        GetParam().raise();
        FAIL() << "nothing was raised";
    } catch (std::exception const& e) {
        EXPECT_STREQ(e.what(), "the text");
        // The catch is by the standard base, so this cast is what shows the object to be a
        // Kiv::Exception.
        auto const* kiv = dynamic_cast<Kiv::Exception const*>(&e);
        ASSERT_NE(kiv, nullptr);
        // Equality, not has(): the set must hold this kind and no other.
        EXPECT_EQ(kiv->exceptionIds(), Kiv::ExceptionIds(GetParam().kind));
        EXPECT_EQ(kiv->message(), "the text");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThrowFunctions,
    ::testing::Values(
        ThrowCase{"Range", [] { Kiv::throwRangeException("the text"); }, Kiv::ExceptionKind::range},
        ThrowCase{"NameInUse", [] { Kiv::throwNameInUseException("the text"); }, Kiv::ExceptionKind::nameInUse},
        ThrowCase{"EntityIdUnavailable", [] { Kiv::throwEntityIdUnavailableException("the text"); },
                  Kiv::ExceptionKind::entityIdUnavailable},
        ThrowCase{"AttrLogRecord", [] { Kiv::throwAttrLogRecordException("the text"); },
                  Kiv::ExceptionKind::attrLogRecord},
        ThrowCase{"AttrLogEntity", [] { Kiv::throwAttrLogEntityException("the text"); },
                  Kiv::ExceptionKind::attrLogEntity}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Exception, TypesMatchTheThrowFunctions) {
    EXPECT_THROW(Kiv::throwRangeException("x"), Kiv::RangeException);
    EXPECT_THROW(Kiv::throwNameInUseException("x"), Kiv::NameInUseException);
    EXPECT_THROW(Kiv::throwEntityIdUnavailableException("x"), Kiv::EntityIdUnavailableException);
    EXPECT_THROW(Kiv::throwAttrLogRecordException("x"), Kiv::AttrLogRecordException);
    EXPECT_THROW(Kiv::throwAttrLogEntityException("x"), Kiv::AttrLogEntityException);
}

TEST(Exception, RangeFromAnExceptionKeepsItsIdsAndFlag) {
    // Id 12 is bit 12 of the set, so bits() is 4096. The bits are compared exactly, so the
    // conversion may add no other id.
    Kiv::RangeException e(Kiv::Exception("junk at column 6 deserializing output!", Kiv::ExceptionIds(12), true));
    EXPECT_STREQ(e.what(), "junk at column 6 deserializing output!");
    EXPECT_TRUE(e.exceptionIds().has(12));
    EXPECT_EQ(e.exceptionIds().bits(), std::uint64_t{1} << 12);
    EXPECT_TRUE(e.flag());
}

TEST(Exception, InternalCarriesWhereAndWhat) {
    try {
        Kiv::throwInternalException("direction() == output()", "HwSb820", 45, "Hardware::Sb820::Sb820GpoImpl::doSet");
        FAIL() << "nothing was raised";
    } catch (Kiv::InternalException const& e) {
        EXPECT_EQ(e.condition(), "direction() == output()");
        EXPECT_EQ(e.source(), "HwSb820");
        EXPECT_EQ(e.line(), 45u);
        EXPECT_EQ(e.function(), "Hardware::Sb820::Sb820GpoImpl::doSet");
        // The text is built from the four parts: condition, function, then source and line in
        // brackets.
        EXPECT_STREQ(e.what(),
                     "internal error: direction() == output() failed in Hardware::Sb820::Sb820GpoImpl::doSet (HwSb820:45)");
        EXPECT_TRUE(e.exceptionIds().has(Kiv::ExceptionKind::internal));
    }
}

} // namespace
