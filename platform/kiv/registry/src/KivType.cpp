/*
 * Runtime descriptors of types: each links to its base, carries attributes, and makes the
 * GenericIf through which a value or object of the type is reached. The static genericIf finds an
 * object's descriptor and passes on to genericIf_, which asks the type's own maker first and falls
 * back to DefaultGenericIf. Values, texts and log adapters go through makers held by the type; a
 * missing one throws for values and texts but gives null for the log. typeNodeIs enters a type in
 * the global registry that named() searches.
 */
#include <Kiv/Exception.h>
#include <Kiv/GenericIf.h>
#include <Kiv/Entity.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivType.h>
#include <Kiv/internal/LoadArena.h>

#include <algorithm>

namespace Kiv {

// Storing base does not enter this type in base's derivedTypes_; platformTypeIs does that
// separately with derivedTypeQEnq.
KIV_LOAD_TIME KivType::KivType(String8 shortName, KivType* scope, KivType* base, TypeFlags flags)
    : name_(std::move(shortName)), scope_(scope), base_(base), flags_(flags),
      attrTable_(new KivAttr(this, name_, this, nullptr, AttrFlags{}, 0, 0)) {}

static_assert(alignof(KivType) <= alignof(void*), "the load arena aligns to pointers");

void* KivType::operator new(std::size_t size) { return internal::loadArenaNew(size); }
// Must stay paired with operator new above: storage may lie in the arena's static block, which the
// global delete cannot take.
void KivType::operator delete(void* p, std::size_t) noexcept { internal::loadArenaDelete(p); }

KivType::~KivType() {
    if (base_) {
        auto& siblings = base_->derivedTypes_;
        // A type that was not entered in the base's list passes through harmlessly, since remove
        // then finds nothing to erase. The base must still exist here.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    if (hasTypeNode_) IntrospectionReactor::global()->typeNameDel(qualifiedName_, this);
}

namespace {
// Parameters come one at a time; room for a typical list at the first.
KIV_LOAD_TIME void appended(std::vector<String8>& texts, String8 text) {
    if (texts.empty()) texts.reserve(8);
    texts.push_back(std::move(text));
}
} // namespace

KIV_LOAD_TIME void KivType::constructorArgNameQEnq(String8 name) { appended(constructorArgNames_, std::move(name)); }
KIV_LOAD_TIME void KivType::constructorArgTypeQEnq(String8 typeName) {
    appended(constructorArgTypes_, std::move(typeName));
}

KIV_LOAD_TIME void KivType::isEnumTypeIs(bool enumType) {
    isEnumType_ = enumType;
    // The lookup keeps a second call from adding another "value" attribute. Passing false later
    // clears the flag but leaves the attribute in place.
    if (enumType && !attribute("value"))
        attributeQEnq(Ptr<KivAttr>(new KivAttr(this, "value", this, nullptr, attrFlagsOf(AttrKind::framework), 0, 0)));
}

KIV_LOAD_TIME void KivType::typeNodeIs(KivType* type, String8 qualifiedName) {
    if (!type) return;
    IntrospectionReactor* registry = IntrospectionReactor::global().ptr();   // nondestructing
    // On a rename the old entry must go while qualifiedName_ still holds the old name, because the
    // assignment below overwrites the only key to it. With an unchanged name nothing is removed
    // and typeNameIs simply runs again.
    if (type->hasTypeNode_ && !(type->qualifiedName_ == qualifiedName))
        registry->typeNameDel(type->qualifiedName_, type);
    type->qualifiedName_ = std::move(qualifiedName);
    type->hasTypeNode_ = true;
    registry->typeNameIs(type->qualifiedName_, type);
}

// A type counts as its own ancestor. A null ancestor gives false, because the walk stops at null
// before comparing it.
bool KivType::isA(KivType const* ancestor) const {
    for (KivType const* t = this; t; t = t->base())
        if (t == ancestor) return true;
    return false;
}

namespace {

// The interface of an object whose type has none of its own: the framework
// attributes of an entity or a reactor, and the object seen as its
// registered type or any ancestor of it.
template <class Base>
class DefaultGenericIf final : public Base {
public:
    DefaultGenericIf(KivType const* type, PtrInterface* object, bool isConst)
        : Base(isConst), type_(type), object_(object) {
        // Only the entity variant gets the object as its notifier; for the other base this line
        // compiles to nothing.
        if constexpr (std::is_same_v<Base, GenericIfEntity>) this->notifierIs(Ptr<PtrInterface const>(object));
    }
    Ptr<KivType const> valueType() const override { return Ptr<KivType const>(type_); }
    // Whichever ancestor is asked for, the result is the same PtrInterface address, so the caller
    // must read the void* as a PtrInterface* and not as a pointer to the requested class.
    void* valuePtr(Ptr<KivType const> const& type) const override {
        if (!type || !type_->isA(type.ptr())) throwTypeException(type_->name());
        return object_.ptr();
    }
    PtrInterface* ptrInterface() const override { return object_.ptr(); }
    // Goes back through genericIf_, so the type's maker is asked again before another default is
    // built.
    Ptr<GenericIf> genericIfClone() const override { return type_->genericIf_(object_.ptr(), this->isConst()); }

private:
    KivType const* type_;
    Ptr<PtrInterface> object_;
};

} // namespace

Ptr<GenericIf> KivType::genericIf_(PtrInterface* object, bool isConst) const {
    if (!object) return nullptr;
    // A maker may decline by returning null, and then the default is used. What a maker does
    // return is handed on as it is, without the activation done at the end.
    if (objectMaker_)
        if (Ptr<GenericIf> gi = objectMaker_(this, object, isConst)) return gi;
    Ptr<GenericIf> gi;
    if (dynamic_cast<Entity*>(object))
        gi = new DefaultGenericIf<GenericIfEntity>(this, object, isConst);
    else
        gi = new DefaultGenericIf<GenericIfPtrInterface>(this, object, isConst);
    gi->hasNotificationActiveIs(true);
    return gi;
}

Ptr<GenericIf> KivType::genericIf(void const* value, bool isConst) const {
    if (!valueMaker_) throwRangeException("null ValidPtr");
    return valueMaker_(this, value, isConst);
}

Ptr<GenericIf> KivType::genericIf(GenericIf const*, bool) const { throwRangeException("null ValidPtr"); }

Ptr<GenericIf> KivType::genericIfFromText(String8 const& text, bool isConst) const {
    if (!textMaker_) throwRangeException("null ValidPtr");
    return textMaker_(this, text, isConst);
}

Ptr<GenericIf> KivType::genericIf(PtrInterface* object, bool isConst) {
    if (!object) return nullptr;
    KivType const* type = object->fwkType();
    // An object without a registered type is described by the general Entity or PtrInterface type.
    if (!type) type = dynamic_cast<Entity*>(object) ? Entity::_fwkType() : PtrInterface::_fwkType();
    return type->genericIf_(object, isConst);
}

Ptr<GenericIf> KivType::genericIf(PtrInterface const* object) {
    // The const is cast away only to share the other overload; passing true carries it on as the
    // interface's isConst.
    return genericIf(const_cast<PtrInterface*>(object), true);
}

Ptr<Entity> KivType::newEntity(Name const&) { return nullptr; }

Ptr<Entity> KivType::newEntity(Ptr<NboAttrLog::In> const& input, NotifieeBitSet, unsigned int, PtrInterface*) {
    return logEntityMaker_ ? logEntityMaker_(this, input) : nullptr;
}

Ptr<PtrInterface::NotifieeConst> KivType::stateAdapterIs(Ptr<Entity> const& entity, NotifieeBitSet bits,
                                                         unsigned int number, Ptr<NboAttrLog::Out> const& output,
                                                         PtrInterface* channelOwner) const {
    return logAdapterMaker_ ? logAdapterMaker_(this, entity, bits, number, output, channelOwner) : nullptr;
}

Ptr<PtrInterface::NotifieeConst> KivType::childAttrLogIs(KivAttr const* attribute, Ptr<Entity> const& child,
                                                         Ptr<NboAttrLog::Out> const& output) {
    // Passes the request up the chain of bases; with no base left the answer is null.
    return base_ ? base_->childAttrLogIs(attribute, child, output) : nullptr;
}

namespace {
// The registry is nondestructing: no count needs taking on each lookup.
IntrospectionReactor const* globalRegistry() {
    static IntrospectionReactor const* const registry = IntrospectionReactor::global().ptr();
    return registry;
}
} // namespace

KivType* KivType::named(String8 const& qualifiedName) { return globalRegistry()->type(qualifiedName); }

KivType* KivType::named(char const* qualifiedName) { return globalRegistry()->type(qualifiedName); }

} // namespace Kiv
