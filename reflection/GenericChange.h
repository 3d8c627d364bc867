// Hardware::Sb820::genericChange: one change a TreeWatch (or a
// ReplicaClient) reported, read back through the generic interface and the
// type registry alone, as data: what a program that writes changes in its
// own form (JSON, say) needs. changeText writes it as one line of text.
//
// Guarantees:
//   - the change names the entity (its full name), the attribute (its
//     registered name, or the entity's attributeString for an id the type
//     does not register: "attribute999"), its kind, the member's key, and
//     what the attribute holds now: a value or reference as read, an owned
//     child, a keyed collection's member under the key (null once it was
//     removed), or a collection's count when no key came;
//   - it only reads (code 0, and code 1 for a count); an operation is
//     never called, so its change holds nothing; a read that fails is kept
//     as its message, except a member's, which is taken as gone;
//   - changeText writes it as the dump writes the attribute, after the
//     entity's name, without object ids:
//       "sb820 opMode: 'diagsMode'"
//       "sb820 gpo['fan0']: Kiv::Entity('sb820/fan0')"   a member that is there
//       "sb820 gpo['fan0']: removed"                      one that is not
//       "sb820 gpo: 3 members"                            a collection as a whole
//       "sb820 broken: !<message>"                        a read that failed
//       "sb820 doIt changed"                              an operation
//
// Ownership: a GenericChange holds counted references to the key and to
// what it read (which keeps a child or member alive while it is held).
//
// WARNING: on the entities' activity thread, like the watch that reports.
//
//   Hardware::Sb820::TreeWatch watch(config, [](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
//       Hardware::Sb820::GenericChange change = Hardware::Sb820::genericChange(e, id, key);
//       std::cout << Hardware::Sb820::changeText(change) << '\n';
//   });
#pragma once

#include "reflection/GenericWalk.h"
#include "values/Export.h"

#include <Kiv/Entity.h>
#include <Kiv/GenericIf.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <optional>
#include <string>

namespace Hardware::Sb820 {

struct GenericChange {
    Kiv::String8 entity;                 // the entity's full name: "sb820/fan0"
    Kiv::String8 attribute;              // "activeType"
    GenericAttributeKind kind = GenericAttributeKind::none;
    Kiv::Ptr<Kiv::GenericIf const> key;  // the member's key; null for a change without one
    // What the attribute holds now: the value (null for a null reference),
    // the child (null for none), the member under key (null: removed) or a
    // collection's count; null as well for an operation or a failed read.
    Kiv::Ptr<Kiv::GenericIf> now;
    std::optional<std::string> failure;  // the read failed: its message
};

HWSB820_EXPORT GenericChange genericChange(Kiv::Entity const& entity, Kiv::AttributeId attribute,
                                           Kiv::GenericIf const* key);
// The line, without a newline (changeText of TreeWatch.h reads and writes in one call).
HWSB820_EXPORT std::string changeText(GenericChange const& change);

} // namespace Hardware::Sb820
