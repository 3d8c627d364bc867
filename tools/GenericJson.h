// Sb820Tools::genericJson: any object as JSON, found out through the
// generic walk and the type registry alone, so a type nobody compiled in
// shows up like the library's own.
//
// Guarantees:
//   - an object is {"type": registered type, "object": its text form,
//     "attributes": {...}}, the attributes by registered name in table
//     order, as genericDump lists them (the same ones left out);
//   - a value is JSON of its kind: a bool, a number (unsigned int), a
//     string (names and texts), an enumeration's member name (its number
//     when it has none), an array (an argument list); a reference, and any
//     other value, is its text form as the dump writes it; null is null;
//   - an owned child is its object (null for none); a keyed collection is
//     {"count": N, "members": {KEY: object, ...}}, KEY the key as a string
//     (a name as itself, another key as its text form);
//   - an attribute whose read fails is {"error": message};
//   - options as the dump's: objectIds keeps "#<id>" in object texts,
//     membersByKey lists members sorted by key text.
//
// Texts may hold bytes that are not UTF-8: write the result with
// dump(..., nlohmann::json::error_handler_t::replace).
//
// WARNING: on the objects' activity thread.
//
//   auto json = Sb820Tools::genericJson(*Kiv::KivType::genericIf(config.ptr(), false),
//                                       Hardware::Sb820::GenericDumpOptions::comparable());
//   std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
#pragma once

#include <HwSb820>

#include <nlohmann/json.hpp>

namespace Kiv {
class GenericIf;
}

namespace Sb820Tools {

// Keys in the order they were added: attributes in table order.
using Json = nlohmann::ordered_json;

Json genericJson(Kiv::GenericIf& object, Hardware::Sb820::GenericDumpOptions options = {});
Json genericValueJson(Kiv::GenericIf const* value, Hardware::Sb820::GenericDumpOptions options = {});
// A change as {"entity", "attribute", "key" (for a member), then "value"
// (what it holds now, as above; null for a removed member), "count" (a
// collection changed as a whole) or "error"}; nothing after "attribute"
// for an operation.
Json genericChangeJson(Hardware::Sb820::GenericChange const& change, Hardware::Sb820::GenericDumpOptions options = {});

} // namespace Sb820Tools
