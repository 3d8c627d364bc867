// Hardware::Sb820::genericWalk: a read-only walk over any object through its
// generic interface and the type registry alone, reported to a visitor.
// The generic dump, the Python module's to_dict and JSON printers are
// visitors of this walk; none of them needs compile-time knowledge of the
// types it meets.
//
// Guarantees:
//   - the walk visits the object, then each attribute of its registered type
//     in table order (the base's first), classified by genericAttributeKind:
//       value, reference    read with code 0 and reported with value();
//       child               read and reported with child(), then, unless
//                           null, walked as an object of its own;
//       collection          counted (code 1), reported with
//                           collectionBegin(), then every member with
//                           member() and, unless null, walked as an object,
//                           then collectionEnd();
//       operation, framework, none  left out (the object's name heads it);
//   - members come in the collection's iteration order, or sorted by the
//     text of their keys with membersByKey (two processes holding equal
//     trees then walk them alike);
//   - a read refused with Kiv::UnknownAttrException (the interface does not
//     expose the attribute) or failing with any other Kiv::Exception is
//     reported with attributeFailed() and the walk goes on with the next
//     attribute; a collection that fails part-way gets no collectionEnd();
//   - the walk only reads (codes 0 and 1 and the iteration operations);
//     every iteration record it opens it also closes, on errors too.
//
// Ownership: the visitor is borrowed for the call; the interfaces it is
// handed live at least until the call that hands them returns (members and
// children until their objectEnd()).
//
// Cost: one request per attribute and member; with membersByKey the
// members of one collection are held (their interfaces) and sorted first.
//
// WARNING: single-threaded, on the activity thread that owns the objects.
//
//   struct Names : Hardware::Sb820::GenericWalkVisitor {
//       void value(Kiv::KivAttr const& a, Kiv::GenericIf const* v) override {
//           std::cout << a.name() << " = " << (v ? v->strRep() : Kiv::String8("null")) << '\n';
//       }
//   } names;
//   Hardware::Sb820::genericWalk(*Kiv::KivType::genericIf(config.ptr(), false), names);
#pragma once

#include "values/Export.h"

#include <Kiv/KivAttr.h>

namespace Kiv {
class Exception;
class GenericIf;
} // namespace Kiv

namespace Hardware::Sb820 {

// What an attribute is to a generic reader, from its registered flags.
enum class GenericAttributeKind {
    none,         // no id of its own (a reactor's switches): not reachable by id
    framework,    // a framework attribute of every object (name, zeroReferences), read only
    operation,    // an operation or function: called with code 0 and an argument list
    value,        // a plain value: read with code 0, written with 0x80 where settable
    reference,    // a counted reference to another object: read and written as a value
    child,        // an owned child: read with 0, made with 0x80 from arguments, deleted with 0x81
    collection,   // an owned keyed collection: members by key, counted, made and deleted
};
HWSB820_EXPORT GenericAttributeKind genericAttributeKind(Kiv::KivAttr const& attribute);

struct GenericWalkOptions {
    bool membersByKey = false;   // members sorted by the text of their keys
};

// Every callback does nothing by default.
class HWSB820_EXPORT GenericWalkVisitor {
public:
    virtual ~GenericWalkVisitor();
    // The object whose attributes follow, up to objectEnd: the walk's root,
    // an owned child or a collection member.
    virtual void objectBegin(Kiv::GenericIf& object);
    virtual void objectEnd(Kiv::GenericIf& object);
    // A value or reference attribute and what its read gave (null for a
    // null reference).
    virtual void value(Kiv::KivAttr const& attribute, Kiv::GenericIf const* value);
    // An owned child (null for none); its object's walk follows.
    virtual void child(Kiv::KivAttr const& attribute, Kiv::GenericIf* child);
    // A keyed collection and its count (null when the interface gave none).
    virtual void collectionBegin(Kiv::KivAttr const& attribute, Kiv::GenericIf const* count);
    // One member under its key (either may be null); its object's walk follows.
    virtual void member(Kiv::KivAttr const& collection, Kiv::GenericIf const* key, Kiv::GenericIf* member);
    virtual void collectionEnd(Kiv::KivAttr const& attribute);
    // Reading the attribute failed; a Kiv::UnknownAttrException means the
    // interface does not expose it.
    virtual void attributeFailed(Kiv::KivAttr const& attribute, Kiv::Exception const& error);
};

// Walks what the interface wraps. An exception a visitor raises passes
// through (iteration records are closed first), except a Kiv::Exception
// raised while an attribute is visited, which is that attribute's failure.
HWSB820_EXPORT void genericWalk(Kiv::GenericIf& object, GenericWalkVisitor& visitor, GenericWalkOptions options = {});

} // namespace Hardware::Sb820
