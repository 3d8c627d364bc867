// Kiv::Builtin<T>: the descriptors of the builtin types attributes and
// constructor parameters are typed with. Registered (and found with
// KivType::named) as:
//   Kiv::Builtin<bool>           also "bool"
//   Kiv::Builtin<unsigned int>   also "U32", the unsigned 32-bit parameters
//   Kiv::Builtin<void*>          the type of operations without a result
//   Kiv::Builtin<Kiv::Name>      "Kiv::Name"
//   Kiv::Builtin<Kiv::String8>   "Kiv::String"
// Each is a value type of its size, made on first use (or when the registry
// is loaded) and kept for the life of the process.
//
//   Kiv::KivType* u32 = Kiv::Builtin<unsigned int>::_fwkType();
//   Kiv::KivType::named("U32") == u32;          // true
#pragma once

#include <Kiv/Export.h>
#include <Kiv/KivType.h>
#include <Kiv/String8.h>

namespace Kiv {

template <class T>
class KIV_EXPORT Builtin {
public:
    static KivType* _fwkType();
};

// Only these builtins have descriptors.
template <> KIV_EXPORT KivType* Builtin<bool>::_fwkType();
template <> KIV_EXPORT KivType* Builtin<unsigned int>::_fwkType();
template <> KIV_EXPORT KivType* Builtin<void*>::_fwkType();
template <> KIV_EXPORT KivType* Builtin<Name>::_fwkType();
template <> KIV_EXPORT KivType* Builtin<String8>::_fwkType();

} // namespace Kiv
