#include <Kiv/Builtin.h>
#include <Kiv/IntrospectionReactor.h>

#include <cstdint>

namespace Kiv {
namespace {

KivType* builtinType(char const* shortName, char const* qualifiedName, std::uint32_t size, char const* alias) {
    auto* type = new KivType(shortName, nullptr, nullptr, 0);
    type->isNondestructingIs(true);
    type->sizeIs(size);
    type->isValueIs(true);
    KivType::typeNodeIs(type, qualifiedName);
    if (alias) IntrospectionReactor::global()->typeNameIs(alias, type);
    return type;
}

} // namespace

template <>
KivType* Builtin<bool>::_fwkType() {
    static KivType* const type = builtinType("Builtin<bool>", "Kiv::Builtin<bool>", sizeof(bool), "bool");
    return type;
}
template <>
KivType* Builtin<unsigned int>::_fwkType() {
    static KivType* const type =
        builtinType("Builtin<unsigned int>", "Kiv::Builtin<unsigned int>", sizeof(unsigned int), "U32");
    return type;
}
template <>
KivType* Builtin<void*>::_fwkType() {
    static KivType* const type = builtinType("Builtin<void*>", "Kiv::Builtin<void*>", sizeof(void*), nullptr);
    return type;
}
template <>
KivType* Builtin<Name>::_fwkType() {
    static KivType* const type = builtinType("Name", "Kiv::Name", sizeof(Name), nullptr);
    return type;
}
template <>
KivType* Builtin<String8>::_fwkType() {
    static KivType* const type = builtinType("String", "Kiv::String", sizeof(String8), nullptr);
    return type;
}

} // namespace Kiv
