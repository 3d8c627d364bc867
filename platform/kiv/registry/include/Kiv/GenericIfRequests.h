// Helpers for writing a type's generic interface requests: unpacking keys,
// values and argument lists, and the shapes of plain requests (a read-only
// attribute, an operation without arguments).
//
// Guarantees: Arguments reads a request's List_ strictly by position and
// raises every refusal (missing list: "Kiv::GenericIf::List_"; a missing
// element, or a null one where a value is needed: the argument's name; a
// wrong type: the given interface's own type name; an element left over:
// the owner's name) before the caller changes anything. readOnly and
// callOperation raise the bad-index, unsupported-code, list and
// unknown-argument refusals before they read or call.
//
// Ownership: Arguments keeps a working copy of the queue (counted
// references), emptied by end().
//
//   Kiv::Arguments args(value.ptr(), "gpo");
//   Kiv::Name name = args.value<Kiv::Name>("name", Kiv::Builtin<Kiv::Name>::_fwkType());
//   Kiv::Ptr<Fru::Ham> ham = args.ref<Fru::Ham>("ham", Fru::Ham::_fwkType());
//   args.end();                                   // "gpo" when an element is left
#pragma once

#include <Kiv/Builtin.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/ValueGenericIf.h>

#include <deque>
#include <utility>

namespace Kiv {

inline Ptr<KivType const> typePtr(KivType const* type) { return Ptr<KivType const>(type); }

// The value a generic interface holds, as `type` (refused by its valuePtr).
template <class T>
T const& valueOf(GenericIf const& gi, KivType const* type) {
    return *static_cast<T const*>(gi.valuePtr(typePtr(type)));
}
// The object a generic interface wraps, as `type`; null for a null interface.
template <class T>
Ptr<T> refOf(GenericIf const* gi, KivType const* type) {
    if (!gi) return nullptr;
    auto* object = static_cast<PtrInterface*>(gi->valuePtr(typePtr(type)));
    return Ptr<T>(dynamic_cast<T*>(object));
}
// A required key or value: null raises the type exception with `name`.
template <class T>
T const& requiredValue(GenericIf const* gi, char const* name, KivType const* type) {
    if (!gi) throwTypeException(name);
    return valueOf<T>(*gi, type);
}

// A value interface of a field, through its descriptor.
template <class T>
Ptr<GenericIf> valueIf(KivType const* type, T const& value, bool isConst) {
    return type->genericIf(static_cast<void const*>(&value), isConst);
}
// The builtins' value interfaces, made as their descriptors make them.
inline Ptr<GenericIf> u32If(unsigned int v, bool isConst) {
    static KivType const* const type = Builtin<unsigned int>::_fwkType();
    return ValueGenericIf<unsigned int>::make(type, v, isConst);
}
inline Ptr<GenericIf> boolIf(bool v, bool isConst) {
    static KivType const* const type = Builtin<bool>::_fwkType();
    return ValueGenericIf<bool>::make(type, v, isConst);
}

// The positional arguments of one request.
class Arguments {
public:
    // Refuses a missing list and any interface that is not a List_.
    Arguments(GenericIf const* list, String8 owner) : owner_(std::move(owner)) {
        if (!list || !dynamic_cast<GenericIf::List_ const*>(list)) throwTypeException("Kiv::GenericIf::List_");
        queue_ = valueOf<GenericIf::List>(*list, GenericIf::List::_fwkType()).queue;
    }
    // The next element as a value: missing or null raises `name`.
    template <class T>
    T value(char const* name, KivType const* type) {
        Ptr<GenericIf> gi = next(name);
        if (!gi) throwTypeException(name);
        return valueOf<T>(*gi, type);
    }
    // The next element as a reference: missing raises `name`, null is null.
    template <class T>
    Ptr<T> ref(char const* name, KivType const* type) {
        return refOf<T>(next(name).ptr(), type);
    }
    // Refuses what is left; the working copy is emptied.
    void end() {
        bool const extra = !queue_.empty();
        queue_.clear();
        if (extra) throwUnknownArgException(owner_);
    }

private:
    Ptr<GenericIf> next(char const* name) {
        if (queue_.empty()) throwTypeException(name);
        Ptr<GenericIf> gi = std::move(queue_.front());
        queue_.pop_front();
        return gi;
    }
    String8 owner_;
    std::deque<Ptr<GenericIf>> queue_;
};

// An operation attribute without arguments: code 0 with an empty List_ in
// key calls it.
template <class F>
Ptr<GenericIf> callOperation(GenericIf::AttributeOp op, GenericIf const* key, char const* name, F&& operation) {
    if (op.opId != GenericIf::AttributeOp::read) throwOpNotSupportedException(name, op.opId, false);
    Arguments(key, name).end();
    operation();
    return nullptr;
}

// A read-only plain attribute: no key, code 0 only.
template <class F>
Ptr<GenericIf> readOnly(GenericIf::AttributeOp op, GenericIf const* key, char const* name, F&& read) {
    if (key) throwBadIndexAttrException(name);
    if (op.opId != GenericIf::AttributeOp::read) throwOpNotSupportedException(name, op.opId, false);
    return read();
}

} // namespace Kiv
