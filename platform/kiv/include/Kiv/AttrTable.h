// Kiv::AttrDef: one row of a type's attribute table, the single place where
// an attribute's id, name and kind are written.
//
// Every class keeps its ids as named constants in a nested `AttrId` struct
// (deriving from its base's, so inherited ids read the same way) and its
// own attributes, in registration order, in a constexpr table beside them:
//
//   class Config : public Kiv::Entity {
//   public:
//       struct AttrId : Kiv::Entity::AttrId {
//           static constexpr Kiv::AttributeId opMode = 263;
//       };
//       static constexpr Kiv::AttrDef attrTable[] = {
//           {AttrId::opMode, "opMode", Kiv::AttrKind::settableValue, "Hardware::Sb820::OperationalMode"},
//       };
//       Kiv::String8 attributeString(Kiv::AttributeId id) const override {
//           return Kiv::attrNameOr(attrTable, id, [&] { return Kiv::Entity::attributeString(id); });
//       }
//   };
//
// attributeString, the type registry, the generic interface and the
// attribute-log state adapters all read these tables; none of them pairs an
// id with a name by hand. The type is the qualified name under which the
// attribute's type is registered ("Kiv::Builtin<bool>", "Fru::Ham"); the
// registry resolves it, so a table names types it cannot include.
//
// Tables are constant data: any thread may read them.
#pragma once

#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace Kiv {

// What an attribute is: how the registry flags it, whether the generic
// interface reads, writes, creates or calls it, and how the attribute log
// carries it.
enum class AttrKind : std::uint8_t {
    framework,         // a framework attribute of every object (zeroReferences, name); read only
    enumerator,        // an enumerator of an enumeration; its id is its value
    operation,         // an operation without arguments or result (doSet)
    boolFunction,      // a function with a bool result (kivHasAttrLogInterface)
    ctorValue,         // a constructor parameter holding a value, fixed for life
    ctorRef,           // a constructor parameter holding a counted reference, fixed for life
    ctorRefSettable,   // a constructor parameter holding a counted reference, also settable (ledConfig)
    state,             // read-only state that the type itself changes (lastReadState)
    settableValue,     // settable state holding a value (opMode)
    settableRef,       // a settable counted reference (FanController's ham)
    ownedChild,        // a child entity a driver owns (Sb820GpoImpl's ham)
    ownedReactor,      // a reactor an entity owns (gpoHamImplPresentReactor)
    ownedSingleton,    // a child made and deleted by its parent's xIs / xDel (Sb820Config's ham)
    ownedCollection,   // a keyed collection of children
    nondestructing,    // the framework flag isNondestructing, redefined by the type
    reactorActivity,   // a reactor's activity (kivFwkActivity)
    reactorInput,      // the input through which a reactor's notifier is set (hamImplInput)
    reactorName,       // a reactor's name
    reactorFunction,   // a reactor's framework switch taking one argument (kivDoZombieReactors)
    key,               // the key of the type (fwkKey)
    constant,          // a constant of the type (LedOffset's invalid)
};

struct AttrDef {
    AttributeId id;
    char const* name;
    AttrKind kind;
    char const* type;   // the registered name of the attribute's type
};

using AttrTableView = std::span<AttrDef const>;

// The first row with that id, or null.
constexpr AttrDef const* attrById(AttrTableView table, AttributeId id) {
    for (AttrDef const& a : table)
        if (a.id == id) return &a;
    return nullptr;
}

// The first row with that name, or null.
constexpr AttrDef const* attrByName(AttrTableView table, std::string_view name) {
    for (AttrDef const& a : table)
        if (name == a.name) return &a;
    return nullptr;
}

// The name of id in table, or what otherwise() answers: the way every
// attributeString passes ids it does not own on to its base.
template <class Otherwise>
String8 attrNameOr(AttrTableView table, AttributeId id, Otherwise&& otherwise) {
    if (AttrDef const* a = attrById(table, id)) return String8(a->name);
    return otherwise();
}

// Where the ids a type introduces begin: 258 on Kiv::Entity, 386 on a model
// base of another library. A row below it redefines an inherited attribute
// (keeping the base's id) and a row of id 0 (a key, a reactor's framework
// switch) has no id of its own; neither is the type's to name.
inline constexpr AttributeId firstOwnIdOnEntity = 258;
inline constexpr AttributeId firstOwnIdOnModelBase = 386;

// attrNameOr over the ids the type introduces: the base names the rest,
// redefined rows included.
template <class Otherwise>
String8 ownAttrNameOr(AttrTableView table, AttributeId firstOwnId, AttributeId id, Otherwise&& otherwise) {
    if (id >= firstOwnId)
        if (AttrDef const* a = attrById(table, id)) return String8(a->name);
    return otherwise();
}

} // namespace Kiv
