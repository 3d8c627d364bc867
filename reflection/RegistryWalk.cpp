/*
 * Copies the process's type registry into plain structs and formats those for output.
 * registryWalk() goes through the registered types in order and turns each descriptor into
 * strings, flag words and vectors. The two stream operators work on those copies alone, so
 * printing does not go back to the registry.
 */
#include "reflection/RegistryWalk.h"

#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivType.h>
#include <Kiv/Ptr.h>

#include <cstddef>
#include <ios>
#include <ostream>

namespace Hardware::Sb820 {
namespace {

// The first matching test wins: a type that is both an enumeration and a value is reported as
// "enumeration".
Kiv::String8 kindOf(Kiv::KivType const& type) {
    if (type.isEnumType()) return "enumeration";
    if (type.isValue()) return "value";
    if (type.isEntity()) return "entity";
    return "other";
}

Kiv::String8 typeNameOf(Kiv::KivAttr const& attribute) {
    // The descriptor's qualified name is preferred, then its plain name; an attribute without a
    // descriptor falls back to the type name it carries itself.
    if (Kiv::KivType const* type = attribute.type())
        return type->qualifiedName().empty() ? type->name() : type->qualifiedName();
    return attribute.typeName();
}

} // namespace

std::vector<RegistryWalkType> registryWalk() {
    Kiv::Ptr<Kiv::IntrospectionReactor> registry = Kiv::IntrospectionReactor::global();
    std::vector<RegistryWalkType> walk;
    walk.reserve(registry->registeredTypes().size());
    for (Kiv::IntrospectionReactor::RegisteredType const& registered : registry->registeredTypes()) {
        Kiv::KivType const& type = *registered.type;
        RegistryWalkType& t = walk.emplace_back();
        t.qualifiedName = registered.qualifiedName;
        t.kind = kindOf(type);
        if (type.base()) t.base = type.base()->qualifiedName();
        auto const& names = type.constructorArgNames();
        auto const& types = type.constructorArgTypes();
        // Names drive the loop: with three names and two types, the third parameter gets an empty
        // type instead of an out-of-range read.
        for (std::size_t i = 0; i < names.size(); ++i)
            t.constructorParameters.push_back({names[i], i < types.size() ? types[i] : Kiv::String8()});
        t.attributes.reserve(type.attributes().size());
        for (Kiv::Ptr<Kiv::KivAttr> const& a : type.attributes())
            t.attributes.push_back({a->id(), a->name(), typeNameOf(*a), a->flags(), a->introspectionFlags()});
    }
    return walk;
}

std::ostream& operator<<(std::ostream& os, RegistryWalkType const& type) {
    os << type.qualifiedName << "  " << type.kind;
    if (!type.base.empty()) os << "  base " << type.base;
    os << "  (";
    char const* separator = "";
    for (RegistryWalkParameter const& p : type.constructorParameters) {
        os << separator << p.name << ' ' << p.type;
        separator = ", ";
    }
    return os << ")  " << type.attributes.size() << " attributes";
}

std::ostream& operator<<(std::ostream& os, RegistryWalkAttribute const& attribute) {
    // The hex and showbase settings below stay on a stream once set, so the caller's formatting is
    // saved here and put back after the line.
    std::ios_base::fmtflags const saved = os.flags();
    os << attribute.id << ' ' << attribute.name << "  " << (attribute.type.empty() ? "-" : attribute.type)
       << "  flags " << std::hex << std::showbase << attribute.flags.word1 << ' ' << attribute.flags.word2
       << std::dec << std::noshowbase << "  introspection " << attribute.introspectionFlags;
    os.flags(saved);
    return os;
}

} // namespace Hardware::Sb820
