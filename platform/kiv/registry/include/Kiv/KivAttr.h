// Kiv::KivAttr: the descriptor of one attribute of a registered type, and
// the attribute table that holds a type's attributes.
//
// An attribute names its owner, its name, its type (and a second type,
// unused so far), the pair of flag words, the introspection flags, its id,
// the parameters of the child or function it makes (names and type names),
// and for a keyed collection the key type, key name, key number and key
// attribute. The introspection flags are at most 0x3F; a larger value is
// refused with Kiv::RangeException "KivAttrIntrospectionFlags::value > 0x3f
// not allowed" and nothing changes.
//
// Every type's attributes hang off one KivAttr, the type's root table
// (KivType::attrTable()). Its members are kept in definition order and
// indexed by name and by id: attr(name) and attr(id) answer in constant
// time, null when there is no such attribute. Names are unique in a table:
// defining an attribute whose name is already there replaces that attribute
// at its place, so a redefinition of an inherited attribute keeps the base's
// position. The id index holds the latest attribute defined with an id
// (several attributes may share id 0, "no id of its own").
//
// Ownership: a table holds counted references to its members; a member
// knows its owner uncounted (types live for the whole process). Types are
// named uncounted for the same reason, and an attribute whose type was
// named by text resolves it through the registry on each type() call. A
// copy shares its base attribute's definition (name, types, flags,
// parameters, keys) until either is changed, and the indexes keep no copies
// of the names: a derived type's copies of its base's attributes cost one
// small object each.
//
// WARNING: tables are filled on the loading thread; after that they are only
// read, from any thread.
//
//   Kiv::KivAttr& table = *type->attrTable();
//   table.attrDel("ham");
//   Kiv::Ptr<Kiv::KivAttr> ham = table.attrIs("ham", Fru::Ham::_fwkType(), nullptr, nullptr,
//                                             Kiv::attrFlagsOf(Kiv::AttrKind::ownedChild), 386);
//   ham->parameterNameQEnq("name");
//   ham->parameterTypeQEnq("Kiv::Name");
//   table.attr("ham")->id();                    // 386
#pragma once

#include <Kiv/AttrTable.h>
#include <Kiv/Export.h>
#include <Kiv/IdIndex.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>
#include <Kiv/TextIndex.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kiv {

class KivType;

// The two 32-bit flag words of an attribute; their bits are the framework's.
struct AttrFlags {
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    friend constexpr bool operator==(AttrFlags, AttrFlags) = default;
};

// The introspection flags of an attribute: a 6-bit value.
class KIV_EXPORT KivAttrIntrospectionFlags {
public:
    static constexpr std::uint32_t isIndependentDomainAttribute = 2;
    static constexpr std::uint32_t isFunction = 8;
    static constexpr std::uint32_t hasInternalIndex = 32;
    static constexpr std::uint32_t max = 0x3F;

    constexpr KivAttrIntrospectionFlags() = default;
    // Raises Kiv::RangeException for a value above max.
    explicit KivAttrIntrospectionFlags(std::uint32_t value);
    constexpr std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_ = 0;
};

// The flag words of an attribute of that kind. framework and state, which
// no library registers itself, get the words of a reactor name and of a
// settable value without its settable bits.
constexpr AttrFlags attrFlagsOf(AttrKind kind) {
    switch (kind) {
    case AttrKind::framework: return {0x220001, 0x400};
    case AttrKind::enumerator: return {0x20001, 0x40200400};
    case AttrKind::operation: return {0x20001, 0x400};
    case AttrKind::boolFunction: return {0x22001, 0x400};
    case AttrKind::ctorValue: return {0x220109, 0x40000400};
    case AttrKind::ctorRef: return {0x8220109, 0x40000400};
    case AttrKind::ctorRefSettable: return {0x8220149, 0x1000400};
    case AttrKind::state: return {0x220103, 0x400};
    case AttrKind::settableValue: return {0x220143, 0x1000400};
    case AttrKind::settableRef: return {0x8220143, 0x1000400};
    case AttrKind::ownedChild: return {0x8220101, 0x10000400};
    case AttrKind::ownedReactor: return {0x8220103, 0x10000400};
    case AttrKind::ownedSingleton: return {0x8220143, 0x11000400};
    case AttrKind::ownedCollection: return {0x9a20143, 0x11000400};
    case AttrKind::nondestructing: return {0x2043, 0x1000000};
    case AttrKind::reactorActivity: return {0x8000001, 0x400};
    case AttrKind::reactorInput: return {0x8220001, 0x400};
    case AttrKind::reactorName: return {0x220001, 0x400};
    case AttrKind::reactorFunction: return {0x1, 0x400};
    case AttrKind::key: return {0x200001, 0x400};
    case AttrKind::constant: return {0x220001, 0x40000410};
    }
    return {};
}

// The introspection flags of an attribute of that kind.
constexpr std::uint32_t attrIntrospectionOf(AttrKind kind) {
    using F = KivAttrIntrospectionFlags;
    switch (kind) {
    case AttrKind::operation:
    case AttrKind::boolFunction:
    case AttrKind::reactorFunction: return F::isFunction;
    case AttrKind::ctorValue:
    case AttrKind::ctorRef:
    case AttrKind::ctorRefSettable:
    case AttrKind::state:
    case AttrKind::settableValue:
    case AttrKind::settableRef:
    case AttrKind::ownedChild:
    case AttrKind::ownedReactor:
    case AttrKind::ownedSingleton: return F::isIndependentDomainAttribute;
    case AttrKind::ownedCollection: return F::hasInternalIndex | F::isIndependentDomainAttribute;
    default: return 0;
    }
}

class KIV_EXPORT KivAttr : public PtrInterface {
public:
    // Raises Kiv::RangeException when introspectionFlags > 0x3F.
    KivAttr(KivType* owner, String8 name, KivType* type, KivType* secondType, AttrFlags flags,
            std::uint32_t introspectionFlags, AttributeId id);
    // An attribute whose type is known by its registered name only; type()
    // looks it up on each call.
    KivAttr(KivType* owner, String8 name, String8 typeName, AttrFlags flags, std::uint32_t introspectionFlags,
            AttributeId id);
    // A derived type's copy of a base attribute: every field but the owner
    // and the table members. The copy shares the base attribute's
    // definition until one of them is changed, so that it costs one small
    // object and no texts.
    KivAttr(KivAttr const& other, KivType* owner);
    KivAttr(KivAttr const&) = delete;
    KivAttr& operator=(KivAttr const&) = delete;
    ~KivAttr() override;

    // Attributes made while a library loads share one static block with
    // the descriptors (Kiv/internal/LoadArena.h); the others live on the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    KivType* owner() const { return owner_; }
    String8 const& name() const { return def_->name; }
    // The type, or null when it is named by a text the registry does not know.
    KivType* type() const;
    String8 const& typeName() const { return def_->typeName; }
    KivType* secondType() const { return def_->secondType; }
    AttrFlags flags() const { return def_->flags; }
    std::uint32_t introspectionFlags() const { return def_->introspectionFlags.value(); }
    void introspectionFlagsIs(std::uint32_t flags);
    AttributeId id() const { return def_->id; }

    // The parameters of the child or function: names and type names, in order.
    std::vector<String8> const& parameterNames() const;
    std::vector<String8> const& parameterTypes() const;
    void parameterNameQEnq(String8 name);
    void parameterTypeQEnq(String8 typeName);

    // Keyed collections.
    KivAttr* keyAttr() const { return def_->keys ? def_->keys->keyAttr.ptr() : nullptr; }
    KivAttr* secondAttr() const { return def_->keys ? def_->keys->secondAttr.ptr() : nullptr; }
    KivType* keyType() const { return def_->keys ? def_->keys->keyType : nullptr; }
    void keyTypeIs(KivType* type);
    String8 const& keyName() const;
    void keyNameIs(String8 name);
    std::uint32_t keyNumber() const { return def_->keys ? def_->keys->keyNumber : 0; }
    void keyNumberIs(std::uint32_t number);

    // The table: members in definition order, found by name or id in
    // constant time (null when absent).
    std::vector<Ptr<KivAttr>> const& attrs() const;
    KivAttr* attr(String8 const& name) const;
    KivAttr* attr(AttributeId id) const;
    // Removes the member with that name and returns it; null when absent.
    Ptr<KivAttr> attrDel(String8 const& name);
    // Defines a member owned by this table's owner (see the header's rule on
    // a name already there) and returns it; its introspection flags start
    // at 0 (introspectionFlagsIs).
    Ptr<KivAttr> attrIs(String8 const& name, KivType* type, KivAttr* keyAttr, KivAttr* secondAttr, AttrFlags flags,
                        AttributeId id);
    // Adds an attribute made elsewhere; nothing when it is already a member.
    void attrQEnq(Ptr<KivAttr> const& attribute);
    // Makes room for n members in all, so that a type filled at load time
    // allocates its table once.
    void attrsReserve(std::size_t n);

private:
    // The parameters and keys of a child or collection, which few
    // attributes have.
    struct Keys {
        std::vector<String8> parameterNames;
        std::vector<String8> parameterTypes;
        Ptr<KivAttr> keyAttr;
        Ptr<KivAttr> secondAttr;
        KivType* keyType = nullptr;
        String8 keyName;
        std::uint32_t keyNumber = 0;
    };
    // What the attribute is, shared by an attribute and its copies; copied
    // before one of them changes it.
    struct Definition {
        Definition(String8 name, KivType* type, String8 typeName, KivType* secondType, AttrFlags flags,
                   KivAttrIntrospectionFlags introspectionFlags, AttributeId id);
        Definition(Definition const& other);
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;

        std::atomic<std::uint32_t> holders{1};
        AttributeId id;
        AttrFlags flags;
        KivAttrIntrospectionFlags introspectionFlags;
        String8 name;
        KivType* type;
        String8 typeName;
        KivType* secondType;
        std::unique_ptr<Keys> keys;
    };
    // A table's members and its indexes by name and id.
    struct Members;

    Definition& changed();   // this attribute's own definition, to change
    Keys& changedKeys();
    Members& members();
    void unindex(KivAttr const* attribute);

    KivType* owner_;
    Definition* def_;
    std::unique_ptr<Members> members_;   // made with the first member
};

} // namespace Kiv
