/*
 * Checks that validPtr returns a non-null pointer unchanged, smart or raw, and raises
 * RangeException for null.
 */
#include <Kiv/Exception.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/ValidPtr.h>

#include <gtest/gtest.h>

namespace {

struct Made : Kiv::PtrInterface {};

TEST(ValidPtr, PassesAMadeObjectThroughAndRefusesNull) {
    Kiv::Ptr<Made> made(new Made);
    EXPECT_EQ(Kiv::validPtr(made), made);
    EXPECT_EQ(made->references(), 1u);
    EXPECT_EQ(Kiv::validPtr(made.ptr()), made.ptr());
    // The unary plus turns both lambdas into plain function pointers, giving the list one element
    // type.
    for (auto check : {+[] { Kiv::validPtr(Kiv::Ptr<Made>()); }, +[] { Kiv::validPtr(static_cast<Made*>(nullptr)); }}) {
        try {
            check();
            ADD_FAILURE() << "null was accepted";
        } catch (Kiv::RangeException const& e) {
            EXPECT_STREQ(e.what(), "null ValidPtr");
        }
    }
}

} // namespace
