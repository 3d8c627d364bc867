// Text forms of values and references.
//
//   valueToStrep(v)         the text of a value as reflection prints it:
//                           numbers in decimal, bool as true/false, texts
//                           and names in single quotes ('it\'s'), control
//                           characters escaped ('two\nlines', '\x00'), so
//                           that a text always prints on one line.
//   sequenceToValue(p, e)   reads one value from the text at p (advanced
//                           past what was read) up to e.
//   strepToValue<T>(text)   the value the whole text denotes: one value read
//                           from the start, and nothing after it (not even a
//                           blank), else "junk at column N deserializing TEXT".
//   needString(p, e, t)     consumes the token t: each blank in t matches
//                           any run of blanks (none included), every other
//                           character must match exactly.
//
// A reference is written as  Type('full/name' #id)  for an entity, as
// Type(#id)  for any other counted object, and as  Type(null)  for none,
// with Type the static type given as one word (blanks dropped, parentheses
// written as braces). Reading one back finds the live, held
// object with that id (PtrInterface::kivObjectOfId), or null once it has
// gone; the name is only for the reader of the text.
//
// Reading errors raise Kiv::RangeException; on an error the position is
// left where the reader stopped, never beyond the end.
//
//   Kiv::String8 text = Kiv::valueToStrep(gpo);        // "Hardware::Sb820::Sb820Gpo('sb820/fan0' #7)"
//   Kiv::TextPos pos = text.begin();
//   Kiv::Ptr<Sb820Gpo> back = Kiv::sequenceToValue(pos, text.end(), static_cast<Kiv::Ptr<Sb820Gpo>*>(nullptr));
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Export.h>
#include <Kiv/Ptr.h>
#include <Kiv/String8.h>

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

// The generic entry for reading a value of type T: the reader T's type
// supplies as a sequenceToValue overload with a T* selector (references,
// found here; types of their own namespace, found beside them). A type may
// specialise it instead (the enumerations do).
template <class T, class It>
T sequenceToValue(It& pos, It const& end);

// Reads one string token after any blanks: a quoted text ('...' with the
// escapes valueToStrep writes: \' \\ \n \r \t \xNN; a backslash before any
// other character stands for that character; every unescaped byte as it
// is), or a bare word that ends at a blank, at one of ( ) , : { } ' or at
// the end.
KIV_EXPORT String8 sequenceToValue(TextPos& pos, TextPos const& end, String8* selector);
template <>
inline String8 sequenceToValue<String8, TextPos>(TextPos& pos, TextPos const& end) {
    return sequenceToValue(pos, end, static_cast<String8*>(nullptr));
}
// Reads an unsigned decimal number after any blanks; refuses overflow.
KIV_EXPORT unsigned long long sequenceToValue(TextPos& pos, TextPos const& end, unsigned long long* selector);
template <>
inline unsigned long long sequenceToValue<unsigned long long, TextPos>(TextPos& pos, TextPos const& end) {
    return sequenceToValue(pos, end, static_cast<unsigned long long*>(nullptr));
}

KIV_EXPORT void needString(TextPos& pos, TextPos const& end, char const* token);
// Skips blanks; true when the position has reached the end.
KIV_EXPORT bool atEnd(TextPos& pos, TextPos const& end);

// References.
// The readable name of a type ("Hardware::Sb820::Sb820Gpo").
KIV_EXPORT String8 typeName(std::type_info const& type);
KIV_EXPORT String8 valueToStrepOfRawPtr(Entity const* entity, std::type_info const& type);
KIV_EXPORT String8 valueToStrepOfRawPtr(PtrInterface const* object, std::type_info const& type);
// Read one reference and return the object it names, or null. With an
// Entity selector, a text naming a live object that is not an entity is
// refused through cannotConvert.
KIV_EXPORT Ptr<Entity> sequenceToValueOfPtr(TextPos& pos, TextPos const& end, Entity* selector);
KIV_EXPORT Ptr<PtrInterface> sequenceToValueOfPtr(TextPos& pos, TextPos const& end, PtrInterface* selector);
// Refuses a reference, already read up to pos, to an object that is not of
// the wanted type: raises RangeException naming the type.
[[noreturn]] KIV_EXPORT void cannotConvert(TextPos& pos, TextPos const& end, std::type_info const& wanted);

// The reference text of an object of static type T (an entity is passed on
// as a Kiv::Entity, anything else as a Kiv::PtrInterface).
template <class T>
    requires std::is_base_of_v<PtrInterface, std::remove_const_t<T>>
String8 valueToStrep(T* object) {
    using Plain = std::remove_const_t<T>;
    if constexpr (std::is_base_of_v<Entity, Plain>)
        return valueToStrepOfRawPtr(static_cast<Entity const*>(object), typeid(Plain));
    else
        return valueToStrepOfRawPtr(static_cast<PtrInterface const*>(object), typeid(Plain));
}
template <class T>
    requires std::is_base_of_v<PtrInterface, std::remove_const_t<T>>
String8 valueToStrep(Ptr<T> const& object) {
    return valueToStrep(object.ptr());
}

// The output operator for entity references writes the reference text.
template <class T>
    requires std::is_base_of_v<Entity, std::remove_const_t<T>>
std::ostream& operator<<(std::ostream& os, Ptr<T> const& entity) {
    return os << valueToStrep(entity.ptr());
}

// Reads a reference of type T: null when the text names nothing, refused
// through cannotConvert when it names an object of another type. The
// selector only chooses the overload. Types may specialise this.
template <class T>
    requires std::is_base_of_v<PtrInterface, T>
Ptr<T> sequenceToValue(TextPos& pos, TextPos const& end, Ptr<T>* /*selector*/) {
    Ptr<PtrInterface> object;
    if constexpr (std::is_base_of_v<Entity, T>)
        object = sequenceToValueOfPtr(pos, end, static_cast<Entity*>(nullptr));
    else
        object = sequenceToValueOfPtr(pos, end, static_cast<PtrInterface*>(nullptr));
    if (!object) return nullptr;
    Ptr<T> typed = dynamicPtrCast<T>(object);
    if (!typed) cannotConvert(pos, end, typeid(T));
    return typed;
}

// The generic entry for references: Kiv::sequenceToValue<Kiv::Ptr<T>, Kiv::TextPos>.
template <class T, class It>
T sequenceToValue(It& pos, It const& end) {
    return sequenceToValue(pos, end, static_cast<T*>(nullptr));
}

template <class T>
    requires std::is_base_of_v<Entity, T>
Ptr<T> sequenceToEntityPtr(TextPos& pos, TextPos const& end) {
    return sequenceToValue(pos, end, static_cast<Ptr<T>*>(nullptr));
}

// Refuses what follows a complete value: RangeException with the message
// "junk at column <index of the first unread character> deserializing
// <text>", exception id 12 only and the flag set.
[[noreturn]] KIV_EXPORT void junkAfterValue(TextPos const& pos, String8 const& text);

// The value the whole text denotes, read with T's sequence reader (a
// sequenceToValue overload taking a T* selector, or a constructor from a
// position and an end). A reader's own refusal passes through unchanged;
// the selector only chooses the overload.
template <class T>
T strepToValue(String8 const& text, T* /*selector*/) {
    TextPos pos = text.begin();
    TextPos const end = text.end();
    T value = [&] {
        if constexpr (std::is_constructible_v<T, TextPos&, TextPos const&>)
            return T(pos, end);
        else
            return sequenceToValue(pos, end, static_cast<T*>(nullptr));
    }();
    if (pos != end) junkAfterValue(pos, text);
    return value;
}
template <class T>
T strepToValue(String8 const& text) {
    return strepToValue(text, static_cast<T*>(nullptr));
}

} // namespace Kiv
