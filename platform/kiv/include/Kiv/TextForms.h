// Text forms of values and references.
//
//   valueToStrep(v)         the text of a value as reflection prints it:
//                           numbers in decimal, bool as true/false, texts
//                           and names in single quotes ('it\'s').
//   sequenceToValue(p, e)   reads one value from the text at p (advanced
//                           past what was read) up to e.
//   needString(p, e, t)     consumes the token t: each blank in t matches
//                           any run of blanks (none included), every other
//                           character must match exactly.
//
// A reference to an entity is written as  Type('full/name' #id)  with Type
// the static type given, or  Type(null); reading it back finds the live
// entity with that id, or null when it has gone.
//
// Reading errors raise Kiv::RangeException.
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <ostream>
#include <type_traits>
#include <typeinfo>

namespace Kiv {

using TextPos = String8::IteratorConst;

KIV_EXPORT String8 valueToStrep(unsigned long long v);
KIV_EXPORT String8 valueToStrep(long long v);
inline String8 valueToStrep(unsigned int v) { return valueToStrep(static_cast<unsigned long long>(v)); }
inline String8 valueToStrep(unsigned long v) { return valueToStrep(static_cast<unsigned long long>(v)); }
inline String8 valueToStrep(int v) { return valueToStrep(static_cast<long long>(v)); }
inline String8 valueToStrep(long v) { return valueToStrep(static_cast<long long>(v)); }
KIV_EXPORT String8 valueToStrep(bool v);
KIV_EXPORT String8 valueToStrep(double v);
KIV_EXPORT String8 valueToStrep(String8 const& v);
inline String8 valueToStrep(Name const& v) { return valueToStrep(static_cast<String8 const&>(v)); }
inline String8 valueToStrep(char const* v) { return valueToStrep(String8(v)); }

// The generic entry for reading a value of type T; overloads per type.
template <class T, class It>
T sequenceToValue(It& pos, It const& end);

// Reads one string token: a quoted text ('...' with \' and \\ escapes), or
// a bare word that ends at a blank or at one of ( ) , : { } '.
KIV_EXPORT String8 sequenceToValue(TextPos& pos, TextPos const& end, String8* selector);
template <>
inline String8 sequenceToValue<String8, TextPos>(TextPos& pos, TextPos const& end) {
    return sequenceToValue(pos, end, static_cast<String8*>(nullptr));
}
KIV_EXPORT unsigned long long sequenceToValue(TextPos& pos, TextPos const& end, unsigned long long* selector);

KIV_EXPORT void needString(TextPos& pos, TextPos const& end, char const* token);
// Skips blanks; true when the position has reached the end.
KIV_EXPORT bool atEnd(TextPos& pos, TextPos const& end);

// References.
KIV_EXPORT String8 typeName(std::type_info const& type);
KIV_EXPORT String8 valueToStrepOfRawPtr(Entity const* entity, std::type_info const& type);
KIV_EXPORT String8 valueToStrepOfRawPtr(PtrInterface const* object, std::type_info const& type);
KIV_EXPORT Ptr<Entity> sequenceToValueOfPtr(TextPos& pos, TextPos const& end, Entity* selector);
KIV_EXPORT Ptr<PtrInterface> sequenceToValueOfPtr(TextPos& pos, TextPos const& end, PtrInterface* selector);
// Refuses a reference to an object that is not of the wanted type.
[[noreturn]] KIV_EXPORT void cannotConvert(TextPos& pos, TextPos const& end, std::type_info const& wanted);

template <class T>
    requires std::is_base_of_v<Entity, std::remove_const_t<T>>
String8 valueToStrep(T* entity) {
    return valueToStrepOfRawPtr(static_cast<Entity const*>(entity), typeid(std::remove_const_t<T>));
}
template <class T>
    requires std::is_base_of_v<Entity, std::remove_const_t<T>>
String8 valueToStrep(Ptr<T> const& entity) {
    return valueToStrep(entity.ptr());
}

// The output operator for entity references writes the reference text.
template <class T>
    requires std::is_base_of_v<Entity, std::remove_const_t<T>>
std::ostream& operator<<(std::ostream& os, Ptr<T> const& entity) {
    return os << valueToStrep(entity.ptr());
}

// Reads a reference of type T: null when the text names nothing, refused
// through cannotConvert when it names an object of another type.
template <class T>
    requires std::is_base_of_v<Entity, T>
Ptr<T> sequenceToEntityPtr(TextPos& pos, TextPos const& end) {
    Ptr<Entity> e = sequenceToValueOfPtr(pos, end, static_cast<Entity*>(nullptr));
    if (!e) return nullptr;
    Ptr<T> t = dynamicPtrCast<T>(e);
    if (!t) cannotConvert(pos, end, typeid(T));
    return t;
}

} // namespace Kiv
