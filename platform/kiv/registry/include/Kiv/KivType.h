// Kiv::KivType: the descriptor of one registered type.
//
// A descriptor is made from its short name, its enclosing scope (a type, or
// none), its base type's descriptor (or none) and its type flags, and is
// then described: its size, its kind (value, enumeration, entity), whether
// it has a generic interface, its constructor parameters (names and type
// names, in order), its attributes (in its root attribute table,
// attrTable()), its value attribute and the types derived from it. Its
// qualified name comes from the registry: typeNodeIs gives it, and so does
// handleType from the open name spaces; KivType::named finds a descriptor
// again by that name.
//
// Guarantees:
//   - attribute(name) and attribute(id) answer in constant time, null when
//     the type has no such attribute;
//   - attributeQEnq appends in order; an attribute whose name is already in
//     the table replaces it at its place (a redefinition keeps the base's
//     position), so a derived type that copies its base's attributes first
//     lists them first;
//   - isEnumTypeIs(true) defines the enumeration's "value" attribute (type:
//     the enumeration, id 0), which valAttrIs can then designate;
//   - the factories (newEntity) answer null here: a library's descriptor
//     class overrides those its type supports.
//
// Ownership: a descriptor is a counted object, normally made nondestructing
// (isNondestructingIs(true)) and kept for the life of the process; base,
// scope and derived types are named uncounted. Destroying one (tests do)
// removes it from its base's derived types and from the name index.
//
// WARNING: descriptors are described on the loading thread, before other
// threads use them; reading them afterwards needs no lock.
//
//   Kiv::Ptr<Kiv::KivType> t(new Kiv::KivType("Widget", nullptr, Kiv::Entity::_fwkType(), 0));
//   t->isNondestructingIs(true);
//   t->isEntityIs(true);
//   Kiv::Entity::_fwkType()->derivedTypeQEnq(t.ptr());
//   Kiv::KivType::typeNodeIs(t.ptr(), "Test::Widget");
//   Kiv::KivType::named("Test::Widget");          // t
#pragma once

#include <Kiv/Export.h>
#include <Kiv/KivAttr.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <vector>

namespace Kiv {

class GenericIf;
class Entity;
namespace NboAttrLog {
class In;
class Out;
}

class KIV_EXPORT KivType : public PtrInterface {
public:
    using TypeFlags = std::uint32_t;

    KivType(String8 shortName, KivType* scope, KivType* base, TypeFlags flags);
    ~KivType() override;

    // Descriptors made while a library loads share one static block
    // (Kiv/internal/LoadArena.h); the others live on the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    String8 const& name() const { return name_; }
    // Empty until the registry names the type.
    String8 const& qualifiedName() const { return qualifiedName_; }
    bool hasTypeNode() const { return hasTypeNode_; }
    KivType* scope() const { return scope_; }
    KivType* base() const { return base_; }
    TypeFlags typeFlags() const { return flags_; }

    std::uint32_t size() const { return size_; }
    void sizeIs(std::uint32_t size) { size_ = size; }
    bool isValue() const { return isValue_; }
    void isValueIs(bool value) { isValue_ = value; }
    bool isEnumType() const { return isEnumType_; }
    void isEnumTypeIs(bool enumType);
    bool isEntity() const { return isEntity_; }
    void isEntityIs(bool entity) { isEntity_ = entity; }
    bool hasGenericIfSupport() const { return hasGenericIfSupport_; }
    void hasGenericIfSupportIs(bool support) { hasGenericIfSupport_ = support; }

    // Constructor parameters, in order: each name, then its type name.
    std::vector<String8> const& constructorArgNames() const { return constructorArgNames_; }
    std::vector<String8> const& constructorArgTypes() const { return constructorArgTypes_; }
    void constructorArgNameQEnq(String8 name);
    void constructorArgTypeQEnq(String8 typeName);

    // The root attribute table: the type's attributes in order.
    KivAttr* attrTable() const { return attrTable_.ptr(); }
    std::vector<Ptr<KivAttr>> const& attributes() const { return attrTable_->attrs(); }
    KivAttr* attribute(String8 const& name) const { return attrTable_->attr(name); }
    KivAttr* attribute(AttributeId id) const { return attrTable_->attr(id); }
    void attributeQEnq(Ptr<KivAttr> const& attribute) { attrTable_->attrQEnq(attribute); }

    KivAttr* valAttr() const { return valAttr_.ptr(); }
    void valAttrIs(KivAttr* attribute) { valAttr_ = attribute; }

    std::vector<KivType*> const& derivedTypes() const { return derivedTypes_; }
    void derivedTypeQEnq(KivType* type) { derivedTypes_.push_back(type); }

    // True when this is `ancestor` or derives from it through base().
    bool isA(KivType const* ancestor) const;

    // ---- generic interfaces (Kiv/GenericIf.h). Every factory hands out an
    // activated interface, or raises Kiv::RangeException "null ValidPtr"
    // when the type cannot make one.

    // The interface of an object of this type, with that constness. The
    // default is the maker given with objectGenericIfMakerIs, else an
    // interface of any object with the framework attributes only (an
    // entity's name, ...); null gives null.
    virtual Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const;
    // A value interface holding a copy of the value at that address (null:
    // the type's default value). Default: the makers given with
    // valueGenericIfMakersIs, else "null ValidPtr".
    virtual Ptr<GenericIf> genericIf(void const* value, bool isConst) const;
    // A new value or entity made from an argument list (a GenericIf::List_).
    // Default: "null ValidPtr" (the type has no constructor to offer).
    virtual Ptr<GenericIf> genericIf(GenericIf const* arguments, bool isConst) const;
    // The value or reference the text denotes, wrapped. Default: the text
    // maker given with valueGenericIfMakersIs, else "null ValidPtr".
    virtual Ptr<GenericIf> genericIfFromText(String8 const& text, bool isConst) const;
    // The interface of any object through its own type's genericIf_ (the
    // descriptor PtrInterface::fwkType() answers); null gives null.
    static Ptr<GenericIf> genericIf(PtrInterface* object, bool isConst);
    // The same for a constant object: the interface is constant.
    static Ptr<GenericIf> genericIf(PtrInterface const* object);

    using ObjectGenericIfMaker = Ptr<GenericIf> (*)(KivType const* type, PtrInterface* object, bool isConst);
    // The maker genericIf_ uses for a type whose descriptor is a plain
    // KivType (see Kiv::ObjectGenericIf); null gives the default again.
    void objectGenericIfMakerIs(ObjectGenericIfMaker maker) { objectMaker_ = maker; }

    using ValueGenericIfMaker = Ptr<GenericIf> (*)(KivType const* type, void const* value, bool isConst);
    using ValueFromTextMaker = Ptr<GenericIf> (*)(KivType const* type, String8 const& text, bool isConst);
    // See Kiv::valueGenericIfMakersIs (Kiv/ValueGenericIf.h).
    void valueGenericIfMakersIs(ValueGenericIfMaker value, ValueFromTextMaker text) {
        valueMaker_ = value;
        textMaker_ = text;
    }

    // Gives type its qualified name and enters it in the process's name index.
    static void typeNodeIs(KivType* type, String8 qualifiedName);
    // The descriptor registered under that qualified name (or alias), or null.
    static KivType* named(String8 const& qualifiedName);
    static KivType* named(char const* qualifiedName);

    // A new entity of this type named name; null when the type has no such
    // factory.
    virtual Ptr<Entity> newEntity(Name const& name);
    // A new entity of this type made from the constructor arguments that
    // come next on input (the receiving side of the attribute log); null
    // when the type has no such factory.
    virtual Ptr<Entity> newEntity(Ptr<NboAttrLog::In> const& input, NotifieeBitSet bits, unsigned int number,
                                  PtrInterface* channelOwner);
    // Gives `child`, held by an entity of this type under `attribute`, its
    // state adapter on `output` (the parent's adapter there makes it and
    // announces the child); the base type's answer for an attribute the
    // type does not replicate itself, and null for a type without a base.
    virtual Ptr<PtrInterface::NotifieeConst> childAttrLogIs(KivAttr const* attribute, Ptr<Entity> const& child,
                                                            Ptr<NboAttrLog::Out> const& output);

    // ---- replication of whole entities of this type over an attribute log
    // (what a replica's demultiplexer needs to make one from its creation
    // record, and a source to announce one that a record refers to).
    // True when entities of this type can be made from a log and given a
    // state adapter: a library's descriptor answers for its own types; a
    // plain descriptor once attrLogMakersIs gave it makers.
    virtual bool isReplicable() const { return logEntityMaker_ && logAdapterMaker_; }
    // The state adapter of `entity` (of this type) on `output`, made when
    // it has none (a Kiv::StreamAdapter), or null when the type is not
    // replicable. Default: the maker given with attrLogMakersIs.
    virtual Ptr<PtrInterface::NotifieeConst> stateAdapterIs(Ptr<Entity> const& entity, NotifieeBitSet bits,
                                                            unsigned int number, Ptr<NboAttrLog::Out> const& output,
                                                            PtrInterface* channelOwner) const;
    using LogEntityMaker = Ptr<Entity> (*)(KivType const* type, Ptr<NboAttrLog::In> const& input);
    using LogStateAdapterMaker = Ptr<PtrInterface::NotifieeConst> (*)(KivType const* type, Ptr<Entity> const& entity,
                                                                      NotifieeBitSet bits, unsigned int number,
                                                                      Ptr<NboAttrLog::Out> const& output,
                                                                      PtrInterface* channelOwner);
    // The makers newEntity(input, ...) and stateAdapterIs use for a type
    // whose descriptor is a plain KivType (a sibling library's, given by its
    // attribute-log library).
    void attrLogMakersIs(LogEntityMaker entity, LogStateAdapterMaker adapter) {
        logEntityMaker_ = entity;
        logAdapterMaker_ = adapter;
    }

private:
    friend class IntrospectionReactor;
    void qualifiedNameIs(String8 const& name) { qualifiedName_ = name; }

    String8 name_;
    String8 qualifiedName_;
    bool hasTypeNode_ = false;
    KivType* scope_;
    KivType* base_;
    TypeFlags flags_;
    std::uint32_t size_ = 0;
    bool isValue_ = false;
    bool isEnumType_ = false;
    bool isEntity_ = false;
    bool hasGenericIfSupport_ = false;
    std::vector<String8> constructorArgNames_;
    std::vector<String8> constructorArgTypes_;
    Ptr<KivAttr> attrTable_;
    Ptr<KivAttr> valAttr_;
    std::vector<KivType*> derivedTypes_;
    ObjectGenericIfMaker objectMaker_ = nullptr;
    LogEntityMaker logEntityMaker_ = nullptr;
    LogStateAdapterMaker logAdapterMaker_ = nullptr;
    ValueGenericIfMaker valueMaker_ = nullptr;
    ValueFromTextMaker textMaker_ = nullptr;
};

} // namespace Kiv
