// Descriptors made while types load (Kiv::internal::LoadingTypes): they
// work as any others, more of them than the load block holds go on in the
// heap, and destroying them frees what the heap gave and only that.
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/KivType.h>
#include <Kiv/internal/LoadArena.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;

Ptr<KivType> describedType(int n) {
    KivType* entity = Kiv::Entity::_fwkType();
    Ptr<KivType> type(new KivType("T" + std::to_string(n), nullptr, entity, 0));
    for (Ptr<KivAttr> const& inherited : entity->attributes())
        type->attributeQEnq(Ptr<KivAttr>(new KivAttr(*inherited, type.ptr())));
    type->attrTable()->attrIs("own" + std::to_string(n), Kiv::Builtin<bool>::_fwkType(), nullptr, nullptr,
                              Kiv::attrFlagsOf(Kiv::AttrKind::settableValue), 258);
    return type;
}

TEST(LoadArena, TypesMadeWhileLoadingWorkPastTheBlockAndGoCleanly) {
    std::vector<Ptr<KivType>> types;
    {
        Kiv::internal::LoadingTypes const loading;
        // About a kilobyte each: several times what the block holds.
        for (int i = 0; i < 500; ++i) types.push_back(describedType(i));
    }
    types.push_back(describedType(500));   // made after loading: the heap's
    KivType* entity = Kiv::Entity::_fwkType();
    for (int i = 0; i <= 500; ++i) {
        KivType const& type = *types[static_cast<std::size_t>(i)];
        ASSERT_EQ(type.attributes().size(), entity->attributes().size() + 1) << i;
        EXPECT_EQ(type.attribute("name")->owner(), &type);
        EXPECT_EQ(type.attribute(258)->name(), "own" + std::to_string(i));
    }
    types.clear();   // each destroyed; only the heap's memory goes back to it
}

} // namespace
