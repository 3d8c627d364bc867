// Kiv::validPtr: the check that a maker produced an object.
//
// Returns its argument unchanged when it is not null; otherwise raises
// Kiv::RangeException("null ValidPtr"), the framework's refusal of a factory
// that yielded nothing. A plain `new` never yields null, so this belongs
// where a maker's result is used, not after `new`.
//
//   ham_ = Kiv::validPtr(newHam(name, kind, base, offset, size, filename));
#pragma once

#include <Kiv/Exception.h>
#include <Kiv/Ptr.h>


namespace Kiv {

template <class T>
Ptr<T> validPtr(Ptr<T> p) {
    if (!p) throwRangeException("null ValidPtr");
    return p;
}

template <class T>
T* validPtr(T* p) {
    if (!p) throwRangeException("null ValidPtr");
    return p;
}

} // namespace Kiv
