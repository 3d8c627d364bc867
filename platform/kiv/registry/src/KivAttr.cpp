/*
 * Implements attributes: an owner, a definition that copies share until one of them changes it,
 * and an optional table of member attributes. Copying an attribute for another owner only adds a
 * holder to the definition; the setters go through changed(), which first splits off a private
 * definition if there are other holders. Keys and the member table are made when first needed, and
 * until then readers get shared empty objects. The table's list and its two indexes describe the
 * same members and have to be updated together.
 */
#include <Kiv/Exception.h>
#include <Kiv/FlatIndex.h>
#include <Kiv/IdIndex.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>
#include <Kiv/TextIndex.h>
#include <Kiv/internal/LoadArena.h>

#include <algorithm>
#include <utility>

namespace Kiv {

KIV_LOAD_TIME KivAttrIntrospectionFlags::KivAttrIntrospectionFlags(std::uint32_t value) : value_(value) {
    // Throwing from the constructor means that an existing object holds a value within max, so
    // later code need not check again.
    if (value > max) throwRangeException("KivAttrIntrospectionFlags::value > 0x3f not allowed");
}

// A table's indexes take the names and ids from the members themselves:
// a slot is a hash and a pointer.
struct AttrNameKeys : TextKeys {
    static String8 const& keyOf(KivAttr const& attribute) { return attribute.name(); }
};
struct AttrIdKeys : IdKeys {
    static AttributeId keyOf(KivAttr const& attribute) { return attribute.id(); }
};

// The list owns the members through counted Ptrs, while the indexes only point at them, so an
// attribute has to leave the indexes before its last Ptr goes. Names are unique in a table; ids
// need not be.
struct KivAttr::Members {
    std::vector<Ptr<KivAttr>> list;
    FlatIndex<String8, KivAttr, AttrNameKeys, internal::LoadArenaAllocator<void>> byName;
    FlatIndex<AttributeId, KivAttr, AttrIdKeys, internal::LoadArenaAllocator<void>> byId;

    static void* operator new(std::size_t size) { return internal::loadArenaNew(size); }
    // The memory may lie in the static load block, which ::operator delete must not be given;
    // loadArenaDelete tells the two apart.
    static void operator delete(void* p, std::size_t) noexcept { internal::loadArenaDelete(p); }
};

static_assert(alignof(KivAttr) <= alignof(void*), "the load arena aligns to pointers");

void* KivAttr::operator new(std::size_t size) { return internal::loadArenaNew(size); }
void KivAttr::operator delete(void* p, std::size_t) noexcept { internal::loadArenaDelete(p); }
void* KivAttr::Definition::operator new(std::size_t size) { return internal::loadArenaNew(size); }
void KivAttr::Definition::operator delete(void* p, std::size_t) noexcept { internal::loadArenaDelete(p); }

namespace {

// What an attribute without parameters, keys or members answers. Made on
// first use and never destroyed, so that loading makes nothing for them.
std::vector<String8> const& noTexts() {
    static std::vector<String8> const* const none = new std::vector<String8>;
    return *none;
}
std::vector<Ptr<KivAttr>> const& noMembers() {
    static std::vector<Ptr<KivAttr>> const* const none = new std::vector<Ptr<KivAttr>>;
    return *none;
}
String8 const& noText() {
    static String8 const* const none = new String8;
    return *none;
}

} // namespace

KIV_LOAD_TIME KivAttr::Definition::Definition(String8 name_, KivType* type_, String8 typeName_, KivType* secondType_,
                                AttrFlags flags_, KivAttrIntrospectionFlags introspectionFlags_, AttributeId id_)
    : id(id_), flags(flags_), introspectionFlags(introspectionFlags_), name(std::move(name_)), type(type_),
      typeName(std::move(typeName_)), secondType(secondType_) {}

// Keys are copied in depth, so the two definitions can change apart. The holder count is left out
// on purpose of the list, as it belongs to each definition alone.
KIV_LOAD_TIME KivAttr::Definition::Definition(Definition const& other)
    : id(other.id), flags(other.flags), introspectionFlags(other.introspectionFlags), name(other.name),
      type(other.type), typeName(other.typeName), secondType(other.secondType),
      keys(other.keys ? std::make_unique<Keys>(*other.keys) : nullptr) {}

KIV_LOAD_TIME KivAttr::KivAttr(KivType* owner, String8 name, KivType* type, KivType* secondType, AttrFlags flags,
                 std::uint32_t introspectionFlags, AttributeId id)
    : owner_(owner), def_(new Definition(std::move(name), type, String8(), secondType, flags,
                                         KivAttrIntrospectionFlags(introspectionFlags), id)) {}

// The type is given by name and its pointer left null; type() looks the name up when asked.
KIV_LOAD_TIME KivAttr::KivAttr(KivType* owner, String8 name, String8 typeName, AttrFlags flags, std::uint32_t introspectionFlags,
                 AttributeId id)
    : owner_(owner), def_(new Definition(std::move(name), nullptr, std::move(typeName), nullptr, flags,
                                         KivAttrIntrospectionFlags(introspectionFlags), id)) {}

// Members are not taken over, only the definition. The relaxed increment is enough because the
// other attribute already holds the definition and keeps it alive meanwhile.
KIV_LOAD_TIME KivAttr::KivAttr(KivAttr const& other, KivType* owner) : PtrInterface(other), owner_(owner), def_(other.def_) {
    def_->holders.fetch_add(1, std::memory_order_relaxed);
}

KivAttr::~KivAttr() {
    // Release and acquire together make the other holders' last uses happen before the delete.
    if (def_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete def_;
}

// Gives a definition that this attribute alone holds, so that a write cannot show in its copies.
// With three holders, the caller gets a fresh one and the old is left with two; a sole holder
// writes in place.
KIV_LOAD_TIME KivAttr::Definition& KivAttr::changed() {
    if (def_->holders.load(std::memory_order_acquire) != 1) {
        auto* own = new Definition(*def_);
        // The copy above is made first, as it reads the definition this hold keeps alive. Other
        // holders may have let go since the load, so this can turn out to be the last hold and has
        // to delete.
        if (def_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete def_;
        def_ = own;
    }
    return *def_;
}

// Splits the definition before touching the keys, so keys made here are not seen by former
// sharers.
KIV_LOAD_TIME KivAttr::Keys& KivAttr::changedKeys() {
    Definition& d = changed();
    if (!d.keys) d.keys = std::make_unique<Keys>();
    return *d.keys;
}

KIV_LOAD_TIME void KivAttr::introspectionFlagsIs(std::uint32_t flags) {
    KivAttrIntrospectionFlags const checked(flags);   // refused before anything changes
    changed().introspectionFlags = checked;
}

std::vector<String8> const& KivAttr::parameterNames() const {
    return def_->keys ? def_->keys->parameterNames : noTexts();
}
std::vector<String8> const& KivAttr::parameterTypes() const {
    return def_->keys ? def_->keys->parameterTypes : noTexts();
}
namespace {
// Parameters come one at a time; room for a typical list at the first.
KIV_LOAD_TIME void appended(std::vector<String8>& texts, String8 text) {
    if (texts.empty()) texts.reserve(8);
    texts.push_back(std::move(text));
}
} // namespace

KIV_LOAD_TIME void KivAttr::parameterNameQEnq(String8 name) { appended(changedKeys().parameterNames, std::move(name)); }
KIV_LOAD_TIME void KivAttr::parameterTypeQEnq(String8 typeName) { appended(changedKeys().parameterTypes, std::move(typeName)); }

KIV_LOAD_TIME void KivAttr::keyTypeIs(KivType* type) { changedKeys().keyType = type; }
String8 const& KivAttr::keyName() const { return def_->keys ? def_->keys->keyName : noText(); }
KIV_LOAD_TIME void KivAttr::keyNameIs(String8 name) { changedKeys().keyName = std::move(name); }
KIV_LOAD_TIME void KivAttr::keyNumberIs(std::uint32_t number) { changedKeys().keyNumber = number; }

// A type given by pointer wins. Otherwise the name is looked up at each call and the result is not
// stored, so a type entered after this attribute can still be found; with neither, the answer is
// null.
KivType* KivAttr::type() const {
    if (def_->type || def_->typeName.empty()) return def_->type;
    return KivType::named(def_->typeName);
}

KIV_LOAD_TIME KivAttr::Members& KivAttr::members() {
    if (!members_) members_ = std::make_unique<Members>();
    return *members_;
}

std::vector<Ptr<KivAttr>> const& KivAttr::attrs() const { return members_ ? members_->list : noMembers(); }

KivAttr* KivAttr::attr(String8 const& name) const { return members_ ? members_->byName.find(name) : nullptr; }

KivAttr* KivAttr::attr(AttributeId id) const { return members_ ? members_->byId.find(id) : nullptr; }

// Takes an attribute out of both indexes. The table must exist and the caller must still hold the
// attribute, since its name and id are read here.
KIV_LOAD_TIME void KivAttr::unindex(KivAttr const* attribute) {
    Members& m = *members_;
    m.byName.erase(attribute->name());
    // The id may already lead to another member with the same id, and that entry must stay.
    if (m.byId.find(attribute->id()) != attribute) return;
    // Another member with that id takes its place: the latest defined.
    m.byId.erase(attribute->id());
    // Searched from the back: with A (id 3), B (id 3) and C (id 5), removing B hands id 3 back to
    // A. The pointer test matters when the attribute is still in the list.
    for (auto a = m.list.rbegin(); a != m.list.rend(); ++a)
        if (a->ptr() != attribute && (*a)->id() == attribute->id()) {
            m.byId.assign(attribute->id(), a->ptr());
            break;
        }
}

KIV_LOAD_TIME void KivAttr::attrsReserve(std::size_t n) {
    Members& m = members();
    m.list.reserve(n);
    m.byName.reserve(n);
    m.byId.reserve(n);
}

KIV_LOAD_TIME Ptr<KivAttr> KivAttr::attrDel(String8 const& name) {
    KivAttr* found = attr(name);
    if (!found) return nullptr;
    // Taken before the erase, because the list may hold the only other Ptr and unindex still reads
    // the attribute.
    Ptr<KivAttr> removed(found);
    auto& list = members_->list;
    list.erase(std::find(list.begin(), list.end(), removed));
    unindex(found);
    return removed;
}

// Adds a member or replaces the one of the same name. Null is ignored, and queueing a member that
// is already there changes nothing, its position included.
KIV_LOAD_TIME void KivAttr::attrQEnq(Ptr<KivAttr> const& attribute) {
    if (!attribute) return;
    Members& m = members();
    KivAttr* existing = m.byName.find(attribute->name());
    if (existing == attribute.ptr()) return;
    if (existing) {
        auto at = std::find(m.list.begin(), m.list.end(), Ptr<KivAttr>(existing));
        // The new attribute takes over the old one's place, so the order of the list is kept; the
        // old one is held until unindex has finished with it.
        Ptr<KivAttr> replaced = std::exchange(*at, attribute);
        unindex(replaced.ptr());
        // Must follow unindex, which erases by name and would otherwise remove the new entry.
        m.byName.assign(attribute->name(), attribute.ptr());
    } else {
        m.list.push_back(attribute);
        m.byName.insert(attribute->name(), attribute.ptr());
    }
    // The latest definition wins an id: a member that had it before stays in the list and under
    // its name, but is no longer found by id.
    m.byId.assign(attribute->id(), attribute.ptr());
}

KIV_LOAD_TIME Ptr<KivAttr> KivAttr::attrIs(String8 const& name, KivType* type, KivAttr* keyAttr, KivAttr* secondAttr,
                             AttrFlags flags, AttributeId id) {
    // The new member gets this attribute's owner, not this attribute, as its owner.
    Ptr<KivAttr> attribute(new KivAttr(owner_, name, type, nullptr, flags, 0, id));
    // Without a key or second attribute no Keys object is made, which keeps plain members small.
    if (keyAttr || secondAttr) {
        Keys& keys = attribute->changedKeys();
        keys.keyAttr = keyAttr;
        keys.secondAttr = secondAttr;
    }
    attrQEnq(attribute);
    return attribute;
}

} // namespace Kiv
