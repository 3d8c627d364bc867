// Kiv::ValueGenericIf<T>: the generic interface of a plain value (a
// builtin, an inventory or sensor id, ...), and the makers with which a
// value type's descriptor builds it without a descriptor class of its own.
//
// Guarantees: the interface owns a copy of its value; valuePtr accepts
// exactly its own descriptor and hands out the address of that copy
// (anything else is refused with throwTypeException and the descriptor's
// short name); strRep is the value's valueToStrep; it knows no attribute.
// A value interface binds no notifier and has no observers to feed.
//
// Ownership: counted; the descriptor is named uncounted (it lives for the
// process).
//
//   Kiv::Ptr<Kiv::GenericIf> n = Kiv::ValueGenericIf<unsigned int>::make(Kiv::Builtin<unsigned int>::_fwkType(), 7, false);
//   *static_cast<unsigned int*>(n->valuePtr(Kiv::Builtin<unsigned int>::_fwkType()));   // 7
//   Kiv::valueGenericIfMakersIs<Inventory::PciId>(type);     // the type's value factory
#pragma once

#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/TextForms.h>

#include <utility>

namespace Kiv {

template <class T>
class ValueGenericIf : public GenericIf {
public:
    static Ptr<GenericIf> make(KivType const* type, T value, bool isConst) {
        Ptr<GenericIf> gi(new ValueGenericIf(type, std::move(value), isConst));
        gi->hasNotificationActiveIs(true);
        return gi;
    }

    T const& value() const { return value_; }
    void valueIs(T value) { value_ = std::move(value); }

    Ptr<KivType const> valueType() const override { return Ptr<KivType const>(type_); }
    void* valuePtr(Ptr<KivType const> const& type) const override {
        if (type.ptr() != type_) throwTypeException(type_->name());
        return const_cast<T*>(&value_);
    }
    String8 strRep() const override { return valueToStrep(value_); }
    Ptr<GenericIf> genericIfClone() const override { return make(type_, value_, isConst()); }

protected:
    ValueGenericIf(KivType const* type, T value, bool isConst)
        : GenericIf(isConst), type_(type), value_(std::move(value)) {}

private:
    KivType const* type_;
    T value_;
};

// Gives a value type's descriptor the factories genericIf(void const*, bool)
// (a null address gives a default-constructed value) and, when a reader is
// given, genericIfFromText. For the value types of platform libraries and
// the builtins, whose descriptors are plain KivTypes.
template <class T, T (*read)(String8 const&) = nullptr>
void valueGenericIfMakersIs(KivType* type) {
    KivType::ValueFromTextMaker text = nullptr;
    if constexpr (read != nullptr)
        text = [](KivType const* t, String8 const& s, bool c) { return ValueGenericIf<T>::make(t, read(s), c); };
    type->valueGenericIfMakersIs(
        [](KivType const* t, void const* v, bool c) {
            return ValueGenericIf<T>::make(t, v ? *static_cast<T const*>(v) : T(), c);
        },
        text);
}

} // namespace Kiv
