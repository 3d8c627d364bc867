// The pin driver and its hardware-present reactor through their generic
// interfaces, on a simulated chip: operations reach the chip, the reactor
// is a child of the driver, and the reactor's references come back in the
// constness the interface promises.
#include "support/Sb820Sim.h"

#include <HwSb820>

#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

namespace {

using namespace Hardware::Sb820;
using Kiv::GenericIf;
using Kiv::KivType;
using Kiv::Ptr;
using Op = Kiv::GenericIf::AttributeOp;
using D = Sb820GpoImpl::AttrId;

Ptr<GenericIf> emptyList() { return GenericIf::List_::make(GenericIf::List()); }

TEST(DriverGenericIf, OperationsReachTheChip) {
    TestSupport::Sb820Sim sim = TestSupport::Sb820SimBuilder().gpo("fan0", output, activeLo, 5).build();
    Ptr<GenericIf> gi = KivType::genericIf(sim.driver("fan0").ptr(), false);
    sim.pinByteIs(5, 0xFF);
    EXPECT_FALSE(gi->attributeOp({D::doSet, Op::read}, Ptr<GenericIf const>(emptyList()), nullptr));
    EXPECT_EQ(sim.pinByte(5), 0xBF);   // active low: bit 6 cleared
    gi->attributeOp({D::doClear, Op::read}, Ptr<GenericIf const>(emptyList()), nullptr);
    EXPECT_EQ(sim.pinByte(5), 0xFF);
    EXPECT_EQ(gi->attributeOp({D::polarity, Op::read}, nullptr, nullptr)->strRep(), "'activeLo'");
    EXPECT_EQ(gi->attributeOp({D::lastReadState, Op::read}, nullptr, nullptr)->strRep(), "false");   // Fru::GpoImpl's
    EXPECT_THROW(gi->attributeOp({D::doRead, Op::read}, Ptr<GenericIf const>(GenericIf::List_::make(GenericIf::List{{emptyList()}})), nullptr),
                 Kiv::UnknownArgException);
}

TEST(DriverGenericIf, TheReactorIsAChildWithConstantReferences) {
    TestSupport::Sb820Sim sim = TestSupport::Sb820SimBuilder().gpo("fan0", output, activeLo, 5).build();
    Ptr<Sb820GpoImpl> driver = sim.driver("fan0");
    Ptr<GenericIf> gi = KivType::genericIf(driver.ptr(), false);
    Ptr<GenericIf> reactor = gi->attributeOp({D::gpoHamImplPresentReactor, Op::read}, nullptr, nullptr);
    ASSERT_TRUE(reactor);
    EXPECT_EQ(reactor->valuePtr(Ptr<Kiv::KivType const>(Kiv::PtrInterface::NotifieeConst::_fwkType())),
              static_cast<Kiv::PtrInterface*>(driver->gpoHamImplPresentReactor().ptr()));
    EXPECT_THROW(reactor->valuePtr(Ptr<Kiv::KivType const>(Kiv::Entity::_fwkType())), Kiv::TypeException);
    Ptr<GenericIf> input = reactor->attributeOp({262, Op::read}, nullptr, nullptr);
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->isConst());
    EXPECT_TRUE(reactor->attributeOp({263, Op::read}, nullptr, nullptr)->isConst());
    EXPECT_FALSE(reactor->attributeOp({264, Op::read}, nullptr, nullptr)->isConst());
    EXPECT_FALSE(reactor->attributeOp({265, Op::read}, Ptr<GenericIf const>(emptyList()), nullptr));

    // Setting the notifier to null unbinds the reactor; deleting the child hands it back.
    reactor->attributeOp({263, Op::write}, nullptr, nullptr);
    EXPECT_FALSE(reactor->attributeOp({263, Op::read}, nullptr, nullptr));
    EXPECT_TRUE(gi->attributeOp({D::gpoHamImplPresentReactor, Op::del}, nullptr, nullptr));
    EXPECT_FALSE(driver->gpoHamImplPresentReactor());
    EXPECT_FALSE(gi->attributeOp({D::gpoHamImplPresentReactor, Op::del}, nullptr, nullptr));

    // Created again from (notifier, gpoImpl); a third argument is refused first.
    GenericIf::List args{{KivType::genericIf(sim.window()->hamImpl().ptr(), false), gi}};
    GenericIf::List tooMany = args;
    tooMany.queue.push_back(nullptr);
    EXPECT_THROW(gi->attributeOp({D::gpoHamImplPresentReactor, Op::write}, nullptr, GenericIf::List_::make(tooMany)),
                 Kiv::UnknownArgException);
    EXPECT_FALSE(driver->gpoHamImplPresentReactor());
    EXPECT_TRUE(gi->attributeOp({D::gpoHamImplPresentReactor, Op::write}, nullptr, GenericIf::List_::make(args)));
    EXPECT_TRUE(driver->gpoHamImplPresentReactor());
}

} // namespace
