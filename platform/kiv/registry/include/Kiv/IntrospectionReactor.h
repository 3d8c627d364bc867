// Kiv::IntrospectionReactor: the process's type registry, the reactor that
// a library's registration reports its name spaces, types and attributes to.
//
// A registration opens name spaces (handleNameSpace), opens each type
// (handleType) in them, defines or reports the type's attributes
// (defNoninstantiatingAttr, handleAttr, each followed by
// handleAttrContextExit) and closes the type and then the name spaces, one
// handleScopeExit each. The registry records what it is told:
//   - the name spaces, as qualified names, in the order they were opened;
//   - the types in registration order, each with its qualified name (the open
//     name spaces and the short name: "Hardware::Sb820::Sb820Gpo") and its
//     name space, and indexed by that name;
//   - each type's reported attributes, in order.
// registeredTypes() walks that record in order.
//
// Lookups answer in constant time and return null when there is no such
// thing: type(qualifiedName) here, KivType::named over the whole process
// (every descriptor given a type node, every platform descriptor, the
// builtins), KivType::attribute(name) and attribute(id) on a descriptor.
// "U32" and "bool", the type names constructor parameters use for unsigned
// 32-bit values and booleans, are aliases of Kiv::Builtin<unsigned int> and
// Kiv::Builtin<bool> in the process's index.
//
// Readiness: ready() says whether the registry accepts registrations now; a
// registration that finds it not ready gives up and tries again later. The
// global registry starts ready. The handlers do not check it.
//
// Dynamic types: each platform library's registry binds its classes
// (dynamicTypeIs); the registry installs, when it is loaded, the resolver
// with which PtrInterface::fwkType() maps an object to the descriptor of
// its class, or of its most derived registered ancestor, or null.
//
// Ownership: global() hands out counted references to one nondestructing
// registry that lives for the process. A registry holds counted references
// to the types and attributes it records.
//
// WARNING: registration runs on the loading thread and takes no lock; after
// loading the registry is only read.
//
//   Kiv::Ptr<Kiv::IntrospectionReactor> r = Kiv::IntrospectionReactor::global();
//   if (!r->ready()) return;                 // try again later
//   r->handleNameSpace("Hardware");
//   r->handleType(type, base);
//   r->defNoninstantiatingAttr(type, "doSet", Kiv::Builtin<void*>::_fwkType(), nullptr,
//                              Kiv::attrFlagsOf(Kiv::AttrKind::operation), 8, 259);
//   r->handleScopeExit();                    // the type
//   r->handleScopeExit();                    // "Hardware"
#pragma once

#include <Kiv/Export.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>
#include <Kiv/TextIndex.h>

#include <cstdint>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Kiv {

class KIV_EXPORT IntrospectionReactor : public PtrInterface {
public:
    struct RegisteredType {
        Ptr<KivType> type;
        Ptr<KivType> base;
        String8 qualifiedName;
        String8 nameSpace;
        std::vector<Ptr<KivAttr>> attributes;   // as reported, in order
    };
    using IsA = bool (*)(PtrInterface const& object);

    // The process's registry.
    static Ptr<IntrospectionReactor> global();

    // A registry of its own (tests); global() is the one libraries use.
    IntrospectionReactor();
    ~IntrospectionReactor() override;

    bool ready() const { return ready_; }
    void readyIs(bool ready) { ready_ = ready; }

    // Opens a name space inside the open ones.
    void handleNameSpace(String8 const& name);
    // Records type in the open name spaces and opens it; a type recorded
    // before is only opened again.
    void handleType(KivType* type, KivType* base);
    // Defines an attribute of owner, appends it to owner's attributes and
    // records it; refuses introspection flags above 0x3F before anything
    // changes. secondType is null in every registration so far.
    Ptr<KivAttr> defNoninstantiatingAttr(KivType* owner, String8 name, KivType* type, KivType* secondType,
                                         AttrFlags flags, std::uint32_t introspectionFlags, AttributeId id);
    // Records an attribute that the registration defined on the table itself.
    void handleAttr(KivAttr* attribute);
    // Closes the attribute context that defNoninstantiatingAttr or handleAttr opened.
    void handleAttrContextExit();
    // Closes the open type, or else the innermost name space. Each of these
    // three refuses, with Kiv::RangeException, a call with nothing to close.
    void handleScopeExit();

    // What was registered here.
    KivType* type(String8 const& qualifiedName) const { return byName_.find(qualifiedName); }
    // The same for a text of static or caller's storage, without copying it.
    KivType* type(char const* qualifiedName) const {
        return byName_.find<std::string_view>(qualifiedName ? qualifiedName : "");
    }
    std::vector<RegisteredType> const& registeredTypes() const { return types_; }
    RegisteredType const* registeredType(KivType const* type) const;
    std::vector<String8> const& nameSpaces() const { return nameSpaces_; }
    // The qualified name of the open scope ("Hardware::Sb820"), or empty.
    String8 openScope() const;

    // The process's name index (KivType::typeNodeIs and named use the
    // global registry's); a name given again names the later type.
    void typeNameIs(String8 const& name, KivType* type);
    void typeNameDel(String8 const& name, KivType const* type);

    // Binds a class to its descriptor; isA tells whether an object is of
    // that class or derived from it.
    void dynamicTypeIs(std::type_info const& info, IsA isA, KivType* type);
    template <class T>
    void dynamicTypeIs(KivType* type) {
        dynamicTypeIs(typeid(T), [](PtrInterface const& o) {
            if constexpr (std::is_same_v<T, PtrInterface>) return true;
            else return dynamic_cast<T const*>(&o) != nullptr;
        }, type);
    }
    // The descriptor of object's class: its own when bound (constant time),
    // else that of its most derived bound ancestor, else null.
    KivType* dynamicType(PtrInterface const& object) const;

private:
    // An open scope: a name space (its entry in nameSpaces_) or a type (in
    // types_), which hold its qualified name.
    struct Frame {
        std::size_t index;
        bool isType;
    };
    String8 const& scopeName() const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    struct Binding {
        IsA isA;
        KivType* type;
    };

    bool ready_ = true;
    std::vector<Frame> scopes_;
    unsigned openAttrContexts_ = 0;
    std::vector<String8> nameSpaces_;
    std::vector<RegisteredType> types_;
    std::unordered_map<KivType const*, std::size_t> typeIndex_;
    // The type the last reported attribute belonged to: a registration
    // reports a type's attributes one after another.
    KivType const* lastOwner_ = nullptr;
    std::size_t lastOwnerIndex_ = npos;
    TextIndex<KivType> byName_;
    std::unordered_map<std::type_index, Binding> bindings_;
};

} // namespace Kiv
