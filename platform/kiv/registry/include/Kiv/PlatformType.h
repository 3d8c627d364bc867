// Kiv::platformType: the descriptor of a class of a platform library
// (Kiv::Entity, Fru::Gpo, Hardware::SensorId, ...), made in one call from
// the class's own attribute table.
//
// The descriptor is made nondestructing with the short name, scope and base
// given and no type flags; it gets the class's size and kind, is appended to
// its base's derived types, copies the base's attributes (in the base's
// order) and then defines the class's own rows, with the flags of their
// kind (attrFlagsOf) and their types by registered name. It is entered in
// the name index under its qualified name and, for a counted class, bound
// to the class so that PtrInterface::fwkType() finds it. Platform types are
// not reported to the registry's handlers: only registrations are.
//
// Ownership: the descriptor lives for the process; the caller keeps the
// pointer (each accessor in a function-local static).
//
//   Kiv::KivType* Fru::Gpo::_fwkType() {
//       static Kiv::KivType* const type = Kiv::platformType<Fru::Gpo>(
//           {"Gpo", "Fru::Gpo", Kiv::TypeKind::entity, nullptr, Kiv::Entity::_fwkType(), attrTable});
//       return type;
//   }
#pragma once

#include <Kiv/AttrTable.h>
#include <Kiv/Export.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivType.h>

#include <cstdint>
#include <type_traits>

namespace Kiv {

enum class TypeKind : std::uint8_t { plain, value, enumeration, entity };

struct PlatformTypeDef {
    char const* shortName;
    char const* qualifiedName;
    TypeKind kind;
    KivType* scope;
    KivType* base;
    AttrTableView attributes;   // the class's own rows, in order
};

// The part that does not depend on the class.
KIV_EXPORT KivType* platformTypeIs(PlatformTypeDef const& def, std::uint32_t size);

template <class T>
KivType* platformType(PlatformTypeDef const& def) {
    KivType* type = platformTypeIs(def, static_cast<std::uint32_t>(sizeof(T)));
    if constexpr (std::is_base_of_v<PtrInterface, T>) IntrospectionReactor::global()->dynamicTypeIs<T>(type);
    return type;
}

} // namespace Kiv
