// Hardware::Sb820::genericDump: any entity written as indented text, found
// out through its generic interface and the type registry alone.
//
// Guarantees:
//   - the first line is the object's registered type and its text form;
//     below it, one line per attribute of the type, by its registered name,
//     in registration order: "name: <text form>" for a value or a
//     reference (references as their text forms, null as "null"), the
//     attribute's own block for an owned child, and for a keyed collection
//     "name: N members" followed by each member, "[<key>]" and its block;
//   - operations and the framework's own switches are left out, and so is
//     every attribute the object's interface does not answer; an attribute
//     whose read fails with another error shows "!<message>";
//   - the walk only reads: it changes nothing, and it needs no compile-time
//     knowledge of the types it meets.
//
// Each level indents by two blanks more than its parent.
//
// Options: `objectIds` false leaves the object ids out of object texts
// ("Kiv::Entity('sb820/fan0')" for "Kiv::Entity('sb820/fan0' #3)"), and
// `membersByKey` lists a collection's members sorted by their key texts
// rather than in the collection's iteration order. With both, two equal
// trees dump the same text whichever process holds them and in whatever
// order their members were added: a replica is compared with its source
// that way. Values are never changed, only object texts.
//
//   Hardware::Sb820::genericDump(std::cout, config.ptr());
//   // Hardware::Sb820::Sb820Config Kiv::Entity('sb820' #1)
//   //   gpo: 1 members
//   //     ['fan0'] Hardware::Sb820::Sb820Gpo Kiv::Entity('sb820/fan0' #3)
//   //       offset: 5
//   Hardware::Sb820::genericDump(text, replica.ptr(), Hardware::Sb820::GenericDumpOptions::comparable());
#pragma once

#include "values/Export.h"

#include <Kiv/PtrInterface.h>

#include <iosfwd>
#include <string>

namespace Kiv {
class GenericIf;
}

namespace Hardware::Sb820 {

struct GenericDumpOptions {
    bool objectIds = true;       // "#<id>" in object texts
    bool membersByKey = false;   // members sorted by key text
    // What two processes holding equal trees print alike.
    static constexpr GenericDumpOptions comparable() { return {false, true}; }
};

// The text form of a value or reference as the dump prints it (with or
// without object ids): "'diagsMode'", "Kiv::Entity('sb820/fan0')".
HWSB820_EXPORT std::string genericText(Kiv::GenericIf const& value, GenericDumpOptions options = {});

// Dumps the object (nothing for null) through Kiv::KivType::genericIf.
HWSB820_EXPORT void genericDump(std::ostream& out, Kiv::PtrInterface const* object, GenericDumpOptions options = {});
// Dumps what the interface wraps, starting at that indent.
HWSB820_EXPORT void genericDump(std::ostream& out, Kiv::GenericIf& gi, unsigned int indent = 0,
                                GenericDumpOptions options = {});

} // namespace Hardware::Sb820
