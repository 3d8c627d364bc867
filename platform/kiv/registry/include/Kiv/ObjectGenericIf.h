// Kiv::ObjectGenericIf<T>: the base of the generic interface of an entity
// class whose descriptor is a plain KivType (the platform libraries'
// classes), and the maker that gives the descriptor such interfaces.
//
// Guarantees: the interface holds its entity counted, as its notifier (it
// keeps it alive); valuePtr accepts the descriptor given or any registered
// ancestor; attributeId answers the descriptor's registered attributes,
// then the framework's; clones are made by the descriptor. A derived class
// adds attributeOp for the class's own attributes. Such an interface has
// no adapter: it forwards no change.
//
// Ownership: counted; the descriptor is named uncounted.
//
//   class GpoGenericIf final : public Kiv::ObjectGenericIf<Fru::Gpo> { ... };
//   Kiv::ObjectGenericIf<Fru::Gpo>::makerIs<GpoGenericIf>(type);
#pragma once

#include <Kiv/GenericIf.h>
#include <Kiv/GenericIfRequests.h>
#include <Kiv/KivType.h>

namespace Kiv {

template <class T>
class ObjectGenericIf : public GenericIfEntity {
public:
    // Gives type the maker of Gi (constructed from the type, a T* and the
    // constness); objects of other classes get the default interface.
    template <class Gi>
    static void makerIs(KivType* type) {
        type->objectGenericIfMakerIs([](KivType const* t, PtrInterface* o, bool c) -> Ptr<GenericIf> {
            T* object = dynamic_cast<T*>(o);
            if (!object) return nullptr;
            Ptr<GenericIf> gi(new Gi(t, object, c));
            gi->hasNotificationActiveIs(true);
            return gi;
        });
    }

    T* object() const { return static_cast<T*>(const_cast<PtrInterface*>(notifierRaw())); }
    PtrInterface* ptrInterface() const override { return const_cast<PtrInterface*>(notifierRaw()); }
    Ptr<KivType const> valueType() const override { return Ptr<KivType const>(type_); }
    void* valuePtr(Ptr<KivType const> const& type) const override {
        if (!type || !type_->isA(type.ptr())) throwTypeException(type_->name());
        return static_cast<void*>(ptrInterface());
    }
    AttributeId attributeId(String8 const& name) const override {
        if (KivAttr* a = type_->attribute(name))
            if (a->id() != 0) return a->id();
        return GenericIfEntity::attributeId(name);
    }
    Ptr<GenericIf> genericIfClone() const override { return type_->genericIf_(ptrInterface(), isConst()); }

protected:
    ObjectGenericIf(KivType const* type, T* object, bool isConst) : GenericIfEntity(isConst), type_(type) {
        notifierIs(Ptr<PtrInterface const>(object));
    }

private:
    KivType const* type_;
};

} // namespace Kiv
