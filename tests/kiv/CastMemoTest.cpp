// Kiv::castMemo answers as dynamic_cast does, whatever type it remembers.
#include <Kiv/CastMemo.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Base {
    virtual ~Base() = default;
};
struct Target : Base {};
struct Derived : Target {};
struct Other : Base {};
// Target at a non-zero offset within the whole object.
struct Padding {
    virtual ~Padding() = default;
    long word = 0;
};
struct Shifted : Padding, Target {};
// Base at a non-zero offset within the target: the cast moves the pointer.
struct OffsetTarget : Padding, Base {};
struct OffsetDerived : OffsetTarget {};

struct Site {};
struct OffsetSite {};

TEST(CastMemo, AnswersAsDynamicCastForEveryTypeInAnyOrder) {
    Target target;
    Derived derived;
    Other other;
    Shifted shifted;
    std::vector<Base*> const objects = {&target, &target, &derived, &other, &derived, static_cast<Target*>(&shifted),
                                        &other, &target, nullptr, static_cast<Target*>(&shifted), &other};
    for (Base* b : objects) EXPECT_EQ((Kiv::castMemo<Target, Site>(b)), dynamic_cast<Target*>(b));
    // Const objects, through the same memo.
    for (Base* b : objects) {
        Base const* c = b;
        EXPECT_EQ((Kiv::castMemo<Target const, Site>(c)), dynamic_cast<Target const*>(c));
    }
}

TEST(CastMemo, MovesThePointerToTheTargetWithinTheObject) {
    OffsetTarget target;
    OffsetDerived derived;
    Other other;
    std::vector<Base*> const objects = {&derived, &target, &derived, &other, &target, &other, &derived};
    for (Base* b : objects) {
        OffsetTarget* t = Kiv::castMemo<OffsetTarget, OffsetSite>(b);
        EXPECT_EQ(t, dynamic_cast<OffsetTarget*>(b));
        if (t) {
            EXPECT_NE(static_cast<void*>(t), static_cast<void*>(b));
        }
    }
}

} // namespace
