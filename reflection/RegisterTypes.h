// Hardware::Sb820::registerTypes: enters the library's twelve types into the
// process's type registry (Kiv::IntrospectionReactor::global()).
//
// Guarantees:
//   - it registers at most once: once it has run, later calls return at once;
//   - when the registry is not ready it registers nothing and stays armed, so
//     that a later call (any accessor whose descriptor is still missing makes
//     one) tries again;
//   - the types are registered in the order of the .kiv.type section, inside
//     the name spaces "Hardware" and "Sb820"; each type's attributes are its
//     base's (copied, in the base's order) and then its own table's rows, with
//     the flag words and introspection flags of each row's kind.
//
// The library's load-time initialisation calls it (through the first
// accessor), so a program never needs to; calling it again is harmless.
//
// WARNING: runs on the loading thread and takes no lock; the first call must
// not race with another.
//
//   Hardware::Sb820::registerTypes();                      // no-op after loading
//   Kiv::KivType::named("Hardware::Sb820::Sb820Gpo");      // the descriptor
#pragma once

#include "values/Export.h"

namespace Hardware::Sb820 {

HWSB820_EXPORT void registerTypes();

} // namespace Hardware::Sb820
