// The descriptors of the framework's own classes, and what the registry
// does when it is loaded: it makes the framework's and the builtins'
// descriptors, so that their names resolve from the start, and installs the
// resolver behind PtrInterface::fwkType().
#include <Kiv/ActivityConfig.h>
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/PlatformType.h>
#include <Kiv/internal/LoadArena.h>

namespace Kiv {

// The root of the chain: it has neither scope nor base, and the other accessors here reach it
// through their base.
KIV_LOAD_TIME KivType* PtrInterface::_fwkType() {
    static KivType* const type =
        platformType<PtrInterface>({"PtrInterface", "Kiv::PtrInterface", TypeKind::plain, nullptr, nullptr, {}});
    return type;
}

KIV_LOAD_TIME KivType* Entity::_fwkType() {
    static KivType* const type = platformType<Entity>(
        {"Entity", "Kiv::Entity", TypeKind::entity, nullptr, PtrInterface::_fwkType(), Entity::attrTable});
    return type;
}

KIV_LOAD_TIME KivType* PtrInterface::NotifieeConst::_fwkType() {
    // Evaluating the arguments calls the accessors of scope and base, so both descriptors are
    // complete before this one copies the base's attributes, whichever accessor is called first.
    static KivType* const type = platformType<PtrInterface::NotifieeConst>(
        {"NotifieeConst", "Kiv::PtrInterface::NotifieeConst", TypeKind::plain, PtrInterface::_fwkType(),
         PtrInterface::_fwkType(), PtrInterface::NotifieeConst::notifieeAttrTable});
    return type;
}

// Shares its short name with the descriptor above; only the qualified name tells the two apart in
// the name index.
KIV_LOAD_TIME KivType* Entity::NotifieeConst::_fwkType() {
    static KivType* const type = platformType<Entity::NotifieeConst>(
        {"NotifieeConst", "Kiv::Entity::NotifieeConst", TypeKind::plain, Entity::_fwkType(),
         PtrInterface::NotifieeConst::_fwkType(), {}});
    return type;
}

KIV_LOAD_TIME KivType* ActivityConfig::_fwkType() {
    static KivType* const type = platformType<ActivityConfig>(
        {"ActivityConfig", "Kiv::ActivityConfig", TypeKind::plain, nullptr, PtrInterface::_fwkType(), {}});
    return type;
}

namespace {

KivType const* resolveFwkType(PtrInterface const& object) {
    // A raw pointer is enough, since the registry is nondestructing and outlives the temporary
    // Ptr; later calls then skip global().
    static IntrospectionReactor const* const registry = IntrospectionReactor::global().ptr();
    return registry->dynamicType(object);
}

struct RegistryLoaded {
    KIV_LOAD_TIME RegistryLoaded() {
        // Opened before the first accessor, so that the descriptors made below can come from the
        // load block; it closes when the constructor ends.
        Kiv::internal::LoadingTypes const loading;
        Builtin<bool>::_fwkType();
        Builtin<unsigned int>::_fwkType();
        Builtin<void*>::_fwkType();
        Builtin<Name>::_fwkType();
        Builtin<String8>::_fwkType();
        PtrInterface::_fwkType();
        Entity::_fwkType();
        PtrInterface::NotifieeConst::_fwkType();
        Entity::NotifieeConst::_fwkType();
        ActivityConfig::_fwkType();
        // Installed last, when the framework's descriptors exist and their classes are bound.
        PtrInterface::fwkTypeResolverIs(&resolveFwkType);
    }
    // Withdraws the resolver when this static is destroyed, so that PtrInterface keeps no pointer
    // to a function that relies on the registry.
    KIV_LOAD_TIME ~RegistryLoaded() { PtrInterface::fwkTypeResolverIs(nullptr); }
};
// Defining this object is what runs the constructor above at load.
RegistryLoaded const registryLoaded;

} // namespace
} // namespace Kiv
