#include <Kiv/Entity.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/KivType.h>

#include <algorithm>

namespace Kiv {

KivType::KivType(String8 shortName, KivType* scope, KivType* base, TypeFlags flags)
    : name_(std::move(shortName)), scope_(scope), base_(base), flags_(flags),
      attrTable_(new KivAttr(this, name_, this, nullptr, AttrFlags{}, 0, 0)) {}

KivType::~KivType() {
    if (base_) {
        auto& siblings = base_->derivedTypes_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    if (hasTypeNode_) IntrospectionReactor::global()->typeNameDel(qualifiedName_, this);
}

void KivType::isEnumTypeIs(bool enumType) {
    isEnumType_ = enumType;
    if (enumType && !attribute("value"))
        attributeQEnq(Ptr<KivAttr>(new KivAttr(this, "value", this, nullptr, attrFlagsOf(AttrKind::framework), 0, 0)));
}

void KivType::typeNodeIs(KivType* type, String8 const& qualifiedName) {
    if (!type) return;
    Ptr<IntrospectionReactor> registry = IntrospectionReactor::global();
    if (type->hasTypeNode_ && !(type->qualifiedName_ == qualifiedName))
        registry->typeNameDel(type->qualifiedName_, type);
    type->qualifiedName_ = qualifiedName;
    type->hasTypeNode_ = true;
    registry->typeNameIs(qualifiedName, type);
}

Ptr<Entity> KivType::newEntity(Name const&) { return nullptr; }

Ptr<Entity> KivType::newEntity(Ptr<NboAttrLog::In> const&, NotifieeBitSet, unsigned int, PtrInterface*) {
    return nullptr;
}

KivType* KivType::named(String8 const& qualifiedName) { return IntrospectionReactor::global()->type(qualifiedName); }

} // namespace Kiv
