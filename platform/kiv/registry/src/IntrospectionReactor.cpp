/*
 * Keeps the process-wide registry: descriptors by name, descriptors by C++ class, and a record of
 * the types and attributes that registrations report. Reports work as a stack: a namespace or type
 * pushes a frame, names are qualified by the frame on top, and handleScopeExit pops it. An
 * attribute is recorded under its owner, so handleType has to come before the handleAttr calls for
 * that type. dynamicType uses the class bindings to find the descriptor of a live object.
 */
#include <Kiv/Exception.h>
#include <Kiv/IntrospectionReactor.h>

namespace Kiv {

KIV_LOAD_TIME Ptr<IntrospectionReactor> IntrospectionReactor::global() {
    // Held by a plain pointer and marked nondestructing, so the registry outlives the Ptrs given
    // out and remains usable while other statics are destroyed.
    static IntrospectionReactor* const registry = [] {
        auto* r = new IntrospectionReactor;
        r->isNondestructingIs(true);
        // Room for every descriptor and class of the process: some fifty
        // with the library's.
        r->byName_.reserve(64);
        r->bindings_.reserve(64);
        return r;
    }();
    return Ptr<IntrospectionReactor>(registry);
}

IntrospectionReactor::IntrospectionReactor() = default;
IntrospectionReactor::~IntrospectionReactor() = default;

// The result may refer into types_ or nameSpaces_, so it must be copied before either grows;
// openScope and handleType both do so.
String8 const& IntrospectionReactor::scopeName() const {
    static String8 const* const none = new String8;
    if (scopes_.empty()) return *none;
    Frame const& f = scopes_.back();
    // Frames hold an index and not an address, so they stay valid when the tables grow.
    return f.isType ? types_[f.index].qualifiedName : nameSpaces_[f.index];
}

String8 IntrospectionReactor::openScope() const { return scopeName(); }

namespace {
// "Fru" and "Gpo" give "Fru::Gpo"; without a scope the name stays "Gpo", with no leading colons.
KIV_LOAD_TIME String8 joined(String8 const& scope, String8 const& name) { return scope.empty() ? name : scope + "::" + name; }
} // namespace

KIV_LOAD_TIME void IntrospectionReactor::handleNameSpace(String8 const& name) {
    nameSpaces_.push_back(joined(scopeName(), name));
    scopes_.push_back({nameSpaces_.size() - 1, false});
}

KIV_LOAD_TIME void IntrospectionReactor::handleType(KivType* type, KivType* base) {
    if (!type) throwRangeException("handleType without a type");
    auto known = typeIndex_.find(type);
    // A type reported again only reopens its scope; the name and base first recorded stay. The
    // frame is pushed all the same, so that the matching handleScopeExit has one to pop.
    if (known != typeIndex_.end()) {
        scopes_.push_back({known->second, true});
        return;
    }
    // Room for a library's types at once (twelve here).
    if (types_.empty()) types_.reserve(16);
    String8 scope = scopeName();
    String8 qualified = joined(scope, type->name());
    // A descriptor that already has a type node keeps its qualified name; byName_ and the record
    // use the name built from the open scope in either case.
    if (!type->hasTypeNode()) type->qualifiedNameIs(qualified);
    // The index is taken before the entry is appended, here and for the frame below, so
    // types_.push_back has to stay last.
    typeIndex_.emplace(type, types_.size());
    byName_.assign(qualified, type);
    scopes_.push_back({types_.size(), true});
    types_.push_back({Ptr<KivType>(type), Ptr<KivType>(base), std::move(qualified), std::move(scope), {}});
}

IntrospectionReactor::RegisteredType const* IntrospectionReactor::registeredType(KivType const* type) const {
    auto it = typeIndex_.find(type);
    return it == typeIndex_.end() ? nullptr : &types_[it->second];
}

KIV_LOAD_TIME Ptr<KivAttr> IntrospectionReactor::defNoninstantiatingAttr(KivType* owner, String8 name, KivType* type,
                                                           KivType* secondType, AttrFlags flags,
                                                           std::uint32_t introspectionFlags, AttributeId id) {
    if (!owner) throwRangeException("defNoninstantiatingAttr without an owner");
    Ptr<KivAttr> attribute(new KivAttr(owner, std::move(name), type, secondType, flags, introspectionFlags, id));
    // Queued at the owner before it is reported, because handleAttr sizes its record by the
    // capacity of the owner's table.
    owner->attributeQEnq(attribute);
    handleAttr(attribute.ptr());
    return attribute;
}

KIV_LOAD_TIME void IntrospectionReactor::handleAttr(KivAttr* attribute) {
    if (!attribute) throwRangeException("handleAttr without an attribute");
    // Counted even for an owner that was never reported, so that each handleAttrContextExit finds
    // its match.
    ++openAttrContexts_;
    // Attributes tend to arrive owner by owner; remembering the last one makes a run of ten cost
    // one lookup instead of ten.
    if (attribute->owner() != lastOwner_) {
        auto it = typeIndex_.find(attribute->owner());
        lastOwner_ = attribute->owner();
        lastOwnerIndex_ = it == typeIndex_.end() ? npos : it->second;
    }
    if (lastOwnerIndex_ == npos) return;
    auto& reported = types_[lastOwnerIndex_].attributes;
    // Room for the whole table at once: the type's own table has it reserved.
    if (reported.empty()) reported.reserve(attribute->owner()->attributes().capacity());
    reported.emplace_back(attribute);
}

KIV_LOAD_TIME void IntrospectionReactor::handleAttrContextExit() {
    // Checked first, since the unsigned counter would wrap below zero.
    if (openAttrContexts_ == 0) throwRangeException("handleAttrContextExit without an open attribute");
    --openAttrContexts_;
}

KIV_LOAD_TIME void IntrospectionReactor::handleScopeExit() {
    if (scopes_.empty()) throwRangeException("handleScopeExit without an open scope");
    scopes_.pop_back();
}

// A null type removes the name; otherwise a later call for the same name replaces the earlier
// descriptor.
KIV_LOAD_TIME void IntrospectionReactor::typeNameIs(String8 const& name, KivType* type) {
    if (type)
        byName_.assign(name, type);
    else
        byName_.erase(name);
}

KIV_LOAD_TIME void IntrospectionReactor::typeNameDel(String8 const& name, KivType const* type) {
    // Erases the name only while it still leads to this type, so that removing an old descriptor
    // leaves a successor of the same name in place.
    if (byName_.find(name) == type) byName_.erase(name);
}

KIV_LOAD_TIME void IntrospectionReactor::dynamicTypeIs(std::type_info const& info, IsA isA, KivType* type) {
    bindings_[std::type_index(info)] = {isA, type};
}

namespace {
// Counts the type itself: a root has depth 1, a type derived directly from it 2, and null 0.
unsigned depthOf(KivType const* type) {
    unsigned depth = 0;
    for (; type; type = type->base()) ++depth;
    return depth;
}
} // namespace

KivType* IntrospectionReactor::dynamicType(PtrInterface const& object) const {
    auto exact = bindings_.find(std::type_index(typeid(object)));
    if (exact != bindings_.end()) return exact->second.type;
    // A class nobody bound (a test's subclass, say): its most derived bound
    // ancestor. Linear in the bound classes, which are few.
    KivType* best = nullptr;
    unsigned bestDepth = 0;
    for (auto const& [info, binding] : bindings_) {
        if (!binding.isA(object)) continue;
        unsigned depth = depthOf(binding.type);
        // The deepest match wins: an unbound subclass of Entity matches both PtrInterface (depth
        // 1) and Entity (depth 2) and gets Entity. Between equal depths the first one met stays,
        // and with no match the result is null.
        if (!best || depth > bestDepth) {
            best = binding.type;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace Kiv
