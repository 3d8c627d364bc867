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
// process). Reads hand out a new value interface per request, so their
// memory is recycled: each thread keeps up to 64 freed blocks of each size
// for the next ones (returned to the heap when the thread ends).
//
//   Kiv::Ptr<Kiv::GenericIf> n = Kiv::ValueGenericIf<unsigned int>::make(Kiv::Builtin<unsigned int>::_fwkType(), 7, false);
//   *static_cast<unsigned int*>(n->valuePtr(Kiv::Builtin<unsigned int>::_fwkType()));   // 7
//   Kiv::valueGenericIfMakersIs<Inventory::PciId>(type);     // the type's value factory
#pragma once

#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/TextForms.h>

#include <cstddef>
#include <new>
#include <utility>

namespace Kiv {

// The per-thread recycling of value interfaces' blocks of one size.
template <std::size_t Size>
class RecycledBlocks {
public:
    static void* take() {
        Blocks& b = blocks();
        if (b.count == 0) return ::operator new(Size);
        return b.slots[--b.count];
    }
    static void give(void* p) noexcept {
        Blocks& b = blocks();
        if (b.count == capacity)
            ::operator delete(p);
        else
            b.slots[b.count++] = p;
    }

private:
    static constexpr std::size_t capacity = 64;
    struct Blocks {
        void* slots[capacity];
        std::size_t count = 0;
        ~Blocks() {
            while (count) ::operator delete(slots[--count]);
        }
    };
    static Blocks& blocks() {
        thread_local Blocks b;
        return b;
    }
};

template <class T>
class ValueGenericIf : public GenericIf {
public:
    static Ptr<GenericIf> make(KivType const* type, T value, bool isConst) {
        return Ptr<GenericIf>(makeTyped(type, std::move(value), isConst).ptr());
    }
    static Ptr<ValueGenericIf> makeTyped(KivType const* type, T value, bool isConst) {
        auto* gi = new ValueGenericIf(type, std::move(value), isConst);
        // Activation of an interface that was never registered: the flag.
        gi->notificationActiveFlagIs(true);
        return Ptr<ValueGenericIf>(gi);
    }

    static void* operator new(std::size_t size) {
        if (size != sizeof(ValueGenericIf)) return ::operator new(size);
        return RecycledBlocks<sizeof(ValueGenericIf)>::take();
    }
    static void operator delete(void* p, std::size_t size) noexcept {
        if (size != sizeof(ValueGenericIf))
            ::operator delete(p);
        else
            RecycledBlocks<sizeof(ValueGenericIf)>::give(p);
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

// The value interface a reader hands out again and again (an entity
// interface's reads of one attribute type): the one it made last, given
// the new value, while nobody else holds it; otherwise a new one. A caller
// that keeps a result therefore always keeps its own value.
template <class T>
class RecycledValueGenericIf {
public:
    Ptr<GenericIf> make(KivType const* type, T const& value, bool isConst) {
        ValueGenericIf<T>* held = held_.ptr();
        if (held && held->references() == 1 && held->isConst() == isConst && held->valueType().ptr() == type &&
            held->hasNotificationActive()) {
            held->valueIs(value);
        } else {
            held_ = ValueGenericIf<T>::makeTyped(type, value, isConst);
        }
        return Ptr<GenericIf>(held_.ptr());
    }

private:
    Ptr<ValueGenericIf<T>> held_;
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
