// Hardware::Sb820::LedOffset: a value type with no value attributes. Every
// value is the same empty value: all compare equal, the text form is empty
// and nothing is written for one. The type carries the constant `invalid`.
//
// The reading constructor accepts the generic value form with an empty
// attribute list,
//   Value('Hardware::Sb820::LedOffset', **{ })
// blanks allowed between the tokens. An attribute named inside the braces is
// refused, since the type has none. Reading errors raise Kiv::RangeException.
#pragma once

#include "values/Export.h"

#include <Kiv/AttrTable.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <iosfwd>

namespace Hardware::Sb820 {

class HWSB820_EXPORT LedOffset {
public:
    // The LED offset that names no LED.
    static constexpr std::uint32_t invalid = 0xFFFFFFFFu;

    // The type's one attribute: the constant above, id 2. It has no value
    // attribute.
    struct AttrId {
        static constexpr Kiv::AttributeId invalid = 2;
    };
    static constexpr Kiv::AttrDef attrTable[] = {
        {AttrId::invalid, "invalid", Kiv::AttrKind::constant, "Kiv::Builtin<unsigned int>"},
    };

    // The type's descriptor, made on first use (reflection/ defines these).
    // fwkType is not virtual: a LedOffset stays an empty value of one byte.
    class _Type;
    static Kiv::KivType* _fwkType();
    Kiv::KivType const* fwkType() const;

    LedOffset() = default;
    // Reads the generic value text at `pos` (advanced past it, and past the
    // blanks after it) up to `end`. On an error `pos` is left where reading stopped.
    LedOffset(Kiv::String8::IteratorConst& pos, Kiv::String8::IteratorConst const& end);

    bool operator==(LedOffset) const { return true; }
    bool operator!=(LedOffset) const { return false; }
};

// The empty text.
HWSB820_EXPORT Kiv::String8 valueToStrep(LedOffset const& value);
// Writes valueToStrep of the value: nothing.
HWSB820_EXPORT std::ostream& operator<<(std::ostream& os, LedOffset const& value);

} // namespace Hardware::Sb820
