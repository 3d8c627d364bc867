/*
 * Turns the generic walk over an object into nested JSON, and single values and changes into JSON
 * of their own. genericJson drives a visitor that keeps the unfinished objects and collections on
 * a stack and moves each into its parent when it ends. Values go through genericValueJson, which
 * picks the JSON kind by the registered type and falls back to the text form. genericChangeJson
 * builds on both.
 */
#include "GenericJson.h"

#include <Kiv/Builtin.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <string>
#include <utility>
#include <vector>

namespace Sb820Tools {

namespace {

using Hardware::Sb820::GenericAttributeKind;
using Hardware::Sb820::GenericDumpOptions;
using Kiv::GenericIf;
using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;

// A value without a type is shown as "?".
std::string typeText(GenericIf const& gi) {
    Ptr<KivType const> type = gi.valueType();
    return type ? type->qualifiedName().str() : std::string("?");
}

Json objectHead(GenericIf const& gi, GenericDumpOptions o) {
    return Json{{"type", typeText(gi)}, {"object", Hardware::Sb820::genericText(gi, o)}, {"attributes", Json::object()}};
}

// The enumerator's name for a number, as the enumeration registers it.
std::string enumeratorName(KivType const& type, std::uint32_t value) {
    // The flags are compared as well as the id, so only enumerator rows count. The first match
    // wins, and an empty result tells the caller to use the number.
    for (Ptr<KivAttr> const& a : type.attributes())
        if (a->flags() == Kiv::attrFlagsOf(Kiv::AttrKind::enumerator) && a->id() == value) return a->name().str();
    return {};
}

// A collection's key as a member name of "members".
std::string keyText(GenericIf const* key, GenericDumpOptions o) {
    // String values, enumerator names among them, are used without JSON quotes; other values are
    // dumped, so the number 5 becomes "5".
    if (!key) return "?";
    Json k = genericValueJson(key, o);
    return k.is_string() ? k.get<std::string>() : k.dump();
}

// The walk as nested JSON: each object and collection is built on a stack
// and put into its parent when it ends (elements of an ordered JSON object
// move as it grows, so nothing keeps a pointer into one).
class JsonVisitor final : public Hardware::Sb820::GenericWalkVisitor {
public:
    explicit JsonVisitor(GenericDumpOptions o) : o_(o) {}
    // Stays null until the outermost object ends.
    Json result;

    // Takes over the name that child() or member() left in slot_, so one of them must come just
    // before a nested object. The outermost object has an empty slot, which is not used.
    void objectBegin(GenericIf& gi) override { open_.push_back({objectHead(gi, o_), std::move(slot_), false}); }
    void objectEnd(GenericIf&) override { close(); }
    void value(KivAttr const& a, GenericIf const* v) override { attributes()[a.name().str()] = genericValueJson(v, o_); }
    // A missing child is written at once, because no objectBegin will follow to fill the slot.
    void child(KivAttr const& a, GenericIf* c) override {
        slot_ = a.name().str();
        if (!c) attributes()[slot_] = nullptr;
    }
    // The collection takes its name straight from the attribute, since slot_ is needed for the
    // member keys that follow.
    void collectionBegin(KivAttr const& a, GenericIf const* count) override {
        open_.push_back({Json{{"count", genericValueJson(count, o_)}, {"members", Json::object()}}, a.name().str(), true});
    }
    void member(KivAttr const&, GenericIf const* key, GenericIf* m) override {
        slot_ = keyText(key, o_);
        if (!m) open_.back().json["members"][slot_] = nullptr;
    }
    void collectionEnd(KivAttr const&) override { close(); }
    // The half-built collection must be popped before the error is written, so that attributes()
    // refers to the owning object again. When the failure comes before collectionBegin, the owner
    // is already on top and nothing is popped.
    void attributeFailed(KivAttr const& a, Kiv::Exception const& e) override {
        // Left out, as the dump leaves it out: the interface does not expose it.
        if (dynamic_cast<Kiv::UnknownAttrException const*>(&e)) return;
        // A collection that failed part-way ends here, without its members.
        if (open_.back().collection && open_.back().slot == a.name().str()) open_.pop_back();
        attributes()[a.name().str()] = Json{{"error", e.what()}};
    }

private:
    struct Open {
        Json json;
        std::string slot;   // its name in the parent: an attribute or a member key
        bool collection;
    };
    // Valid only while an object, not a collection, is on top of the stack. The reference must not
    // be kept across a push or pop.
    Json& attributes() { return open_.back().json["attributes"]; }
    // The finished entry is moved out before the pop, and then the new top decides where it goes:
    // "members" for a collection, "attributes" for an object, or result when nothing is left.
    void close() {
        Open done = std::move(open_.back());
        open_.pop_back();
        if (open_.empty())
            result = std::move(done.json);
        else if (open_.back().collection)
            open_.back().json["members"][done.slot] = std::move(done.json);
        else
            attributes()[done.slot] = std::move(done.json);
    }

    GenericDumpOptions o_;
    std::vector<Open> open_;
    std::string slot_;
};

} // namespace

Json genericJson(GenericIf& object, GenericDumpOptions options) {
    JsonVisitor visitor(options);
    Hardware::Sb820::genericWalk(object, visitor, {options.membersByKey});
    // The explicit move avoids copying the whole tree, as a member of a local is not moved on
    // return by itself.
    return std::move(visitor.result);
}

Json genericValueJson(GenericIf const* value, GenericDumpOptions options) {
    if (!value) return nullptr;
    // Types are recognised by comparing pointers with the registered ones. Each cast below must
    // match the type just tested, because valuePtr gives an untyped pointer.
    Ptr<KivType const> const type = value->valueType();
    KivType const* t = type.ptr();
    if (t == Kiv::Builtin<bool>::_fwkType()) return *static_cast<bool const*>(value->valuePtr(type));
    if (t == Kiv::Builtin<unsigned int>::_fwkType()) return *static_cast<unsigned int const*>(value->valuePtr(type));
    if (t == Kiv::Builtin<Kiv::Name>::_fwkType() || t == Kiv::Builtin<Kiv::String8>::_fwkType())
        return static_cast<Kiv::String8 const*>(value->valuePtr(type))->str();
    // The value is read as 32 bits. A number without an enumerator stays a number: 7 gives 7.
    if (t && t->isEnumType()) {
        std::uint32_t const number = *static_cast<std::uint32_t const*>(value->valuePtr(type));
        std::string name = enumeratorName(*t, number);
        return name.empty() ? Json(number) : Json(std::move(name));
    }
    // Items are converted recursively, and a null item becomes null.
    if (t == GenericIf::List::_fwkType()) {
        Json items = Json::array();
        for (Ptr<GenericIf> const& item : static_cast<GenericIf::List const*>(value->valuePtr(type))->queue)
            items.push_back(genericValueJson(item.ptr(), options));
        return items;
    }
    // References and values without a type also end here.
    return Hardware::Sb820::genericText(*value, options);
}

Json genericChangeJson(Hardware::Sb820::GenericChange const& change, GenericDumpOptions options) {
    Json line{{"entity", change.entity.str()}, {"attribute", change.attribute.str()}};
    if (change.key) line["key"] = keyText(change.key.ptr(), options);
    // A failed read carries its message in place of a value or count.
    if (change.failure) {
        line["error"] = *change.failure;
        return line;
    }
    switch (change.kind) {
    case GenericAttributeKind::none:
    case GenericAttributeKind::operation: break;
    case GenericAttributeKind::collection:
        // Without a key the collection changed as a whole and only its count is given. With a key
        // the change concerns one member, which is written like a child.
        if (!change.key) {
            line["count"] = genericValueJson(change.now.ptr(), options);
            break;
        }
        [[fallthrough]];
    case GenericAttributeKind::child:
        line["value"] = change.now ? genericJson(*change.now, options) : Json(nullptr);
        break;
    default: line["value"] = genericValueJson(change.now.ptr(), options); break;
    }
    return line;
}

} // namespace Sb820Tools
