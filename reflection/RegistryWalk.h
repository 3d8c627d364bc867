// Hardware::Sb820::registryWalk: what the process's type registry holds, as
// plain data, for tools and the demo.
//
// Guarantees:
//   - every type registered with the global registry, in registration order
//     (after loading, the library's twelve, from Direction to Sb820Config);
//   - each with its qualified name, kind, base (qualified name, empty for
//     none), constructor parameters, and every attribute of its table in
//     table order (the base's first) with its id, name, type name, both flag
//     words and its introspection flags;
//   - a snapshot: it copies what it reports and holds nothing of the registry.
//
// Cost: linear in the registered attributes; allocates the result.
//
// WARNING: call it after loading (registration is then done and the registry
// is only read).
//
//   for (Hardware::Sb820::RegistryWalkType const& t : Hardware::Sb820::registryWalk()) {
//       std::cout << t << '\n';                          // one line per type
//       for (auto const& a : t.attributes) std::cout << "    " << a << '\n';
//   }
#pragma once

#include "values/Export.h"

#include <Kiv/KivAttr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace Hardware::Sb820 {

struct RegistryWalkAttribute {
    Kiv::AttributeId id = 0;
    Kiv::String8 name;
    Kiv::String8 type;   // the registered name of its type; empty when it has none
    Kiv::AttrFlags flags;
    std::uint32_t introspectionFlags = 0;
};

struct RegistryWalkParameter {
    Kiv::String8 name;
    Kiv::String8 type;
};

struct RegistryWalkType {
    Kiv::String8 qualifiedName;
    Kiv::String8 kind;   // "enumeration", "value", "entity" or "other"
    Kiv::String8 base;   // empty for none
    std::vector<RegistryWalkParameter> constructorParameters;
    std::vector<RegistryWalkAttribute> attributes;
};

// The registered types, in registration order.
HWSB820_EXPORT std::vector<RegistryWalkType> registryWalk();

// "Hardware::Sb820::Sb820Gpo  entity  base Fru::Gpo  (name Kiv::Name, ...)  15 attributes"
HWSB820_EXPORT std::ostream& operator<<(std::ostream& os, RegistryWalkType const& type);
// "387 ham  Fru::Ham  flags 0x8220109 0x40000400  introspection 2"
HWSB820_EXPORT std::ostream& operator<<(std::ostream& os, RegistryWalkAttribute const& attribute);

} // namespace Hardware::Sb820
