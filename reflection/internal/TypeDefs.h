// What the registration of each of the library's types needs beyond the
// class's own attribute table: the descriptor's accessor, the kind, the
// size, the constructor parameters, and for the rows that make a child or
// take an argument their parameters and keys. One entry per type, in
// registration order (the order of registeredTypes in RegisteredTypes.h).
//
// Constant data, read by registerTypes and by the load-time initialisation.
#pragma once

#include "reflection/internal/RegisteredTypes.h"

#include <Kiv/AttrTable.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>
#include <Kiv/PlatformType.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace Hardware::Sb820::internal {

// A constructor parameter: its name and the registered name of its type.
struct Param {
    char const* name;
    char const* type;
};
using Params = std::span<Param const>;

// The parameters of a row that makes a child (or of a function's argument),
// and for a keyed collection the name of the members' key attribute and the
// key number.
struct RowDetail {
    std::string_view attribute;
    Params parameters;
    char const* keyName = nullptr;
    std::uint32_t keyNumber = 0;
};

// Which attribute descriptors the load-time initialisation keeps for a type.
enum class Kept : std::uint8_t {
    none,             // values and enumerations
    ownRows,          // the rows of the type's own table
    ownRowsAndLog,    // those, and the framework's kivNboAttrLogSaForMsgChannel
};

struct TypeDef {
    Kiv::KivType* (*descriptor)();
    Kiv::TypeKind kind;
    std::uint32_t size;
    Params constructorParameters;
    Kiv::AttrTableView attributes;
    std::span<RowDetail const> details;
    Kept kept;
};

inline constexpr char const* msgChannelAttribute = "kivNboAttrLogSaForMsgChannel";

// Rows of these kinds are defined on the type's attribute table (removing
// any attribute of that name first) and carry parameters; all others are
// defined through the registry's defNoninstantiatingAttr.
constexpr bool definedOnTable(Kiv::AttrKind kind) {
    switch (kind) {
    case Kiv::AttrKind::ownedChild:
    case Kiv::AttrKind::ownedReactor:
    case Kiv::AttrKind::ownedSingleton:
    case Kiv::AttrKind::ownedCollection:
    case Kiv::AttrKind::reactorFunction: return true;
    default: return false;
    }
}

extern TypeDef const typeDefs[std::size(registeredTypes)];

// The kept descriptor of the attribute with that name of type (one of the
// library's twelve), or null. Kept from load to unload.
Kiv::KivAttr* keptAttribute(Kiv::KivType const* type, std::string_view name);

} // namespace Hardware::Sb820::internal
