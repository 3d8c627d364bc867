#include <Kiv/Exception.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <algorithm>
#include <utility>

namespace Kiv {

KivAttrIntrospectionFlags::KivAttrIntrospectionFlags(std::uint32_t value) : value_(value) {
    if (value > max) throwRangeException("KivAttrIntrospectionFlags::value > 0x3f not allowed");
}

KivAttr::KivAttr(KivType* owner, String8 name, KivType* type, KivType* secondType, AttrFlags flags,
                 std::uint32_t introspectionFlags, AttributeId id)
    : owner_(owner), name_(std::move(name)), type_(type), secondType_(secondType), flags_(flags),
      introspectionFlags_(introspectionFlags), id_(id) {}

KivAttr::KivAttr(KivType* owner, String8 name, String8 typeName, AttrFlags flags, std::uint32_t introspectionFlags,
                 AttributeId id)
    : owner_(owner), name_(std::move(name)), typeName_(std::move(typeName)), flags_(flags),
      introspectionFlags_(introspectionFlags), id_(id) {}

KivAttr::KivAttr(KivAttr const& other, KivType* owner)
    : PtrInterface(other), owner_(owner), name_(other.name_), type_(other.type_), typeName_(other.typeName_),
      secondType_(other.secondType_), flags_(other.flags_), introspectionFlags_(other.introspectionFlags_),
      id_(other.id_), parameterNames_(other.parameterNames_), parameterTypes_(other.parameterTypes_),
      keyAttr_(other.keyAttr_), secondAttr_(other.secondAttr_), keyType_(other.keyType_), keyName_(other.keyName_),
      keyNumber_(other.keyNumber_) {}

KivAttr::~KivAttr() = default;

KivType* KivAttr::type() const {
    if (type_ || typeName_.empty()) return type_;
    return KivType::named(typeName_);
}

KivAttr* KivAttr::attr(String8 const& name) const {
    return byName_.find(name);
}

KivAttr* KivAttr::attr(AttributeId id) const {
    return byId_.find(id);
}

void KivAttr::unindex(KivAttr const* attribute) {
    byName_.erase(attribute->name());
    if (byId_.find(attribute->id()) != attribute) return;
    // Another member with that id takes its place: the latest defined.
    byId_.erase(attribute->id());
    for (auto m = members_.rbegin(); m != members_.rend(); ++m)
        if (m->ptr() != attribute && (*m)->id() == attribute->id()) {
            byId_.assign(attribute->id(), m->ptr());
            break;
        }
}

void KivAttr::attrsReserve(std::size_t n) {
    members_.reserve(n);
    byName_.reserve(n);
    byId_.reserve(n);
}

Ptr<KivAttr> KivAttr::attrDel(String8 const& name) {
    KivAttr* found = attr(name);
    if (!found) return nullptr;
    Ptr<KivAttr> removed(found);
    members_.erase(std::find(members_.begin(), members_.end(), removed));
    unindex(found);
    return removed;
}

void KivAttr::attrQEnq(Ptr<KivAttr> const& attribute) {
    if (!attribute) return;
    KivAttr* existing = attr(attribute->name());
    if (existing == attribute.ptr()) return;
    if (existing) {
        auto at = std::find(members_.begin(), members_.end(), Ptr<KivAttr>(existing));
        Ptr<KivAttr> replaced = std::exchange(*at, attribute);
        unindex(replaced.ptr());
    } else {
        members_.push_back(attribute);
    }
    byName_.assign(attribute->name(), attribute.ptr());
    byId_.assign(attribute->id(), attribute.ptr());
}

Ptr<KivAttr> KivAttr::attrIs(String8 const& name, KivType* type, KivAttr* keyAttr, KivAttr* secondAttr,
                             AttrFlags flags, AttributeId id) {
    Ptr<KivAttr> attribute(new KivAttr(owner_, name, type, nullptr, flags, 0, id));
    attribute->keyAttr_ = keyAttr;
    attribute->secondAttr_ = secondAttr;
    attrQEnq(attribute);
    return attribute;
}

} // namespace Kiv
