// The descriptors of the FRU library's types, each made from its class's
// attribute table. All are made when this library is loaded, so that
// attribute types named by text resolve from the start.
#include "FruGenericIfs.h"

#include <Fru/ActiveType.h>
#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>
#include <Fru/Ham.h>
#include <Fru/HamImpl.h>
#include <Fru/HamType.h>
#include <Fru/PciHam.h>

#include <Kiv/PlatformType.h>
#include <Kiv/internal/LoadArena.h>

namespace Fru {

using Kiv::KivType;
using Kiv::platformType;
using Kiv::TypeKind;

// The static is initialised once, on the first call, and each later call returns the same pointer.
// The lambda attaches the generic interface before the pointer is stored, so no caller of this
// function gets the descriptor without it.
KIV_LOAD_TIME KivType* _fwkType_ActiveType() {
    static KivType* const type = [] {
        KivType* t = platformType<ActiveType>(
            {"ActiveType", "Fru::ActiveType", TypeKind::enumeration, nullptr, nullptr, activeTypeAttrTable});
        internal::activeTypeGenericIfIs(t);
        return t;
    }();
    return type;
}

KIV_LOAD_TIME KivType* _fwkType_HamType() {
    static KivType* const type = [] {
        KivType* t = platformType<HamType>(
            {"HamType", "Fru::HamType", TypeKind::enumeration, nullptr, nullptr, hamTypeAttrTable});
        internal::hamTypeGenericIfIs(t);
        return t;
    }();
    return type;
}

KIV_LOAD_TIME KivType* Gpo::_fwkType() {
    static KivType* const type = [] {
        KivType* t = platformType<Gpo>({"Gpo", "Fru::Gpo", TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
        internal::gpoGenericIfIs(t);
        return t;
    }();
    return type;
}

// The parent is Entity and not Gpo: a Gpo holds a GpoImpl, but neither class derives from the
// other.
KIV_LOAD_TIME KivType* GpoImpl::_fwkType() {
    static KivType* const type = [] {
        KivType* t = platformType<GpoImpl>(
            {"GpoImpl", "Fru::GpoImpl", TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
        internal::gpoImplGenericIfIs(t);
        return t;
    }();
    return type;
}

KIV_LOAD_TIME KivType* Ham::_fwkType() {
    static KivType* const type = [] {
        KivType* t = platformType<Ham>({"Ham", "Fru::Ham", TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
        internal::hamGenericIfIs(t);
        return t;
    }();
    return type;
}

// Asking Ham for its descriptor builds that one first if need be, so the parent is ready whichever
// of the two is called for first.
KIV_LOAD_TIME KivType* PciHam::_fwkType() {
    static KivType* const type = [] {
        KivType* t = platformType<PciHam>(
            {"PciHam", "Fru::PciHam", TypeKind::entity, nullptr, Ham::_fwkType(), attrTable});
        internal::pciHamGenericIfIs(t);
        return t;
    }();
    return type;
}

// No generic interface is attached to this type, so the static takes the result of platformType
// directly.
KIV_LOAD_TIME KivType* HamImpl::_fwkType() {
    static KivType* const type = platformType<HamImpl>(
        {"HamImpl", "Fru::HamImpl", TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
    return type;
}

namespace {
// The constant below runs this constructor during the library's static initialisation.
struct FruTypesLoaded {
    FruTypesLoaded() {
        // Declared first so that it lives until the constructor ends and spans every call below.
        Kiv::internal::LoadingTypes const loading;
        // If another initialiser has already asked for one of these types, the call here just
        // returns the existing descriptor.
        _fwkType_ActiveType();
        _fwkType_HamType();
        Gpo::_fwkType();
        GpoImpl::_fwkType();
        Ham::_fwkType();
        PciHam::_fwkType();
        HamImpl::_fwkType();
    }
} const fruTypesLoaded;
} // namespace

} // namespace Fru
