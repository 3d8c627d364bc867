/*
 * Makes the descriptors of bool, unsigned int, void*, Name and String8. Each accessor at the end
 * keeps its descriptor in a function-local static, so builtinType runs once per type, on the first
 * call. builtinType fills in size and names and, except for void*, installs the makers that build
 * a value interface from an address or from text. The small readers supply the text half of those
 * makers.
 */
#include <Kiv/Builtin.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/TextForms.h>
#include <Kiv/ValueGenericIf.h>

#include <type_traits>

#include <cstdint>

namespace Kiv {
namespace {

// The builtins' readers: the texts valueToStrep writes.
bool readBool(String8 const& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    // Any text other than the two exact words ends here, "1" and "True" included.
    junkAfterValue(text.begin(), text);
}
unsigned int readU32(String8 const& text) {
    unsigned long long const v = strepToValue<unsigned long long>(text);
    // Parsing in 64 bits first keeps an overflow visible: "4294967296" arrives as 0x100000000 and
    // is refused, where narrowing it straight away would give 0.
    if (v > 0xFFFFFFFFull) throwRangeException("value out of range deserializing " + text);
    return static_cast<unsigned int>(v);
}
String8 readString(String8 const& text) { return strepToValue<String8>(text); }
Name readName(String8 const& text) { return Name(strepToValue<String8>(text)); }

// A type without a specialisation keeps the null reader, for which valueGenericIfMakersIs passes
// on no text maker.
template <class T> constexpr T (*readerOf)(String8 const&) = nullptr;
template <> constexpr bool (*readerOf<bool>)(String8 const&) = readBool;
template <> constexpr unsigned int (*readerOf<unsigned int>)(String8 const&) = readU32;
template <> constexpr String8 (*readerOf<String8>)(String8 const&) = readString;
template <> constexpr Name (*readerOf<Name>)(String8 const&) = readName;

template <class T>
KIV_LOAD_TIME KivType* builtinType(char const* shortName, char const* qualifiedName, std::uint32_t size, char const* alias) {
    auto* type = new KivType(shortName, nullptr, nullptr, 0);
    type->isNondestructingIs(true);
    type->sizeIs(size);
    type->isValueIs(true);
    KivType::typeNodeIs(type, qualifiedName);
    // The alias is a second name for the same descriptor: "U32" and "Kiv::Builtin<unsigned int>"
    // lead to one object.
    if (alias) IntrospectionReactor::global()->typeNameIs(alias, type);
    if constexpr (!std::is_same_v<T, void*>) valueGenericIfMakersIs<T, readerOf<T>>(type);
    return type;
}

} // namespace

template <>
KIV_LOAD_TIME KivType* Builtin<bool>::_fwkType() {
    static KivType* const type = builtinType<bool>("Builtin<bool>", "Kiv::Builtin<bool>", sizeof(bool), "bool");
    return type;
}
template <>
KIV_LOAD_TIME KivType* Builtin<unsigned int>::_fwkType() {
    static KivType* const type =
        builtinType<unsigned int>("Builtin<unsigned int>", "Kiv::Builtin<unsigned int>", sizeof(unsigned int), "U32");
    return type;
}
template <>
KIV_LOAD_TIME KivType* Builtin<void*>::_fwkType() {
    static KivType* const type = builtinType<void*>("Builtin<void*>", "Kiv::Builtin<void*>", sizeof(void*), nullptr);
    return type;
}
template <>
KIV_LOAD_TIME KivType* Builtin<Name>::_fwkType() {
    static KivType* const type = builtinType<Name>("Name", "Kiv::Name", sizeof(Name), nullptr);
    return type;
}
template <>
KIV_LOAD_TIME KivType* Builtin<String8>::_fwkType() {
    static KivType* const type = builtinType<String8>("String", "Kiv::String", sizeof(String8), nullptr);
    return type;
}

} // namespace Kiv
