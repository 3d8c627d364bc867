// Kiv::GenericIf: the reflective interface through which tools handle any
// entity, reactor or value without compile-time knowledge of its type.
//
// A generic interface wraps one thing and answers requests made with
// attribute ids (attributeOp) and names (attributeId). Types supply their
// generic interfaces through the factories of their descriptors
// (Kiv::KivType::genericIf_, genericIf, genericIfFromText); every factory
// hands out an activated interface (hasNotificationActiveIs(true)).
//
// Guarantees of the protocol:
//   - a request is the attribute id and an operation code (AttributeOp),
//     with an optional key and an optional value, each a generic interface;
//     its result is a generic interface or null;
//   - every code from 0x80 to 0xFF modifies; on a constant interface it is
//     refused ("attempting to modify a const instance") before the
//     attribute is looked at;
//   - every refusal is one of the exceptions below, raised before anything
//     changes; an entity's own errors pass through unchanged;
//   - arguments come as a List_ (a generic interface over a List: an
//     ordered queue of generic interfaces, any of them null), matched to
//     parameters by position;
//   - a wrapped entity is the interface's notifier, held counted: the
//     interface keeps its entity alive;
//   - generic observers (GenericIf::NotifieeConst) registered with an
//     interface hear its entity's changes as onAttribute(id) and, for a
//     member of a keyed collection, onAttribute(id, key).
//
// Deferral: while an interface defers notifications (deferNotificationsIs),
// kivOnAttribute records the change instead of letting it be delivered: the
// pending id becomes the attribute's id, or allAttributes (-1) once two
// different ids are pending, and a keyed collection's pending count grows
// (saturating at 255). Ending the deferral hands the pending id to
// handleNotification, which the type's interface overrides to deliver what
// was recorded. actsm() is the interface's state machine for such passes;
// redispatch(sm) marks each step of a pass over all attributes.
//
// Ownership: counted objects. An entity interface holds its entity (and its
// adapter, a typed observer that never holds the interface); a value
// interface owns a copy of its value; a List holds counted references to
// its elements. An AttributeIteratorConst owns its heap iterator until
// attributeIterator_iterDel.
//
// WARNING: single-threaded, on the activity thread that owns the entity.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Kiv::KivType::genericIf(config.ptr(), false);
//   Kiv::AttributeId opMode = gi->attributeId("opMode");
//   Kiv::Ptr<Kiv::GenericIf> mode = gi->attributeOp({opMode, Kiv::GenericIf::AttributeOp::read}, nullptr, nullptr);
//   gi->attributeOp({opMode, Kiv::GenericIf::AttributeOp::write}, nullptr,
//                   Kiv::KivType::named("Hardware::Sb820::OperationalMode")->genericIfFromText("diagsMode", false));
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/Export.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/PtrInterface.h>
#include <Kiv/String8.h>

#include <cstdint>
#include <deque>

namespace Kiv {

class KivType;

// The steps of one pass over deferred notifications (see GenericIf::actsm).
struct ActivityStateMachine {
    std::uint32_t steps = 0;         // actsm() calls: changes handled
    std::uint32_t redispatches = 0;  // steps marked by redispatch
};
// Marks one step of a pass over all attributes; null is allowed.
KIV_EXPORT void redispatch(ActivityStateMachine* sm);

class KIV_EXPORT GenericIf : public PtrInterface::NotifieeConst {
public:
    class NotifieeConst;
    class List;
    class List_;
    class AttributeIteratorConst;

    struct AttributeOp {
        enum OpId : std::uint32_t {
            read = 0,           // the value; a collection's member; calls an operation
            count = 1,          // a collection's number of members
            modifications = 2,  // a collection's modification counter
            contains = 3,       // whether a collection has a member with the key
            write = 0x80,       // set a settable attribute; create a child or member
            del = 0x81,         // delete a child or the member with the key
            equal = 0x100,      // the value equals the argument
            notEqual = 0x101,   // the value differs from the argument
            isDefault = 0x106,  // the value equals the type's default
        };
        AttributeId attrId;
        OpId opId;
        static constexpr bool isModifying(std::uint32_t op) { return op >= 0x80 && op <= 0xFF; }
    };

    ~GenericIf() override;

    bool isConst() const { return isConst_; }

    // The descriptor of the wrapped type.
    virtual Ptr<KivType const> valueType() const = 0;
    // The wrapped thing, uncounted, when `type` is acceptable (its own type,
    // or for an entity or reactor one of its registered ancestors); else
    // throwTypeException with the interface's own short type name.
    virtual void* valuePtr(Ptr<KivType const> const& type) const = 0;
    // The attribute id of a name; 0 when there is none. The base knows no
    // attribute.
    virtual AttributeId attributeId(String8 const& name) const;
    // The name of an attribute id, from the registered attributes of the
    // wrapped type; the empty text when it has none.
    virtual String8 attributeString(AttributeId id) const;
    // Performs a request; the base refuses modifying codes on a constant
    // interface and every attribute (throwUnknownAttrException with the
    // type's short name).
    virtual Ptr<GenericIf> attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value);
    // The text form of the wrapped thing.
    virtual String8 strRep() const = 0;

    // Iteration over a collection attribute; the base has none: the record
    // it returns is at its end, and the operations on it answer null/false.
    virtual AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
    virtual AttributeIteratorConst attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const& key) const;
    virtual Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst& it);
    virtual Ptr<GenericIf const> attributeIterator_iterObj(AttributeIteratorConst const& it) const;
    virtual Ptr<GenericIf> attributeIterator_iterInc(AttributeIteratorConst& it) const;
    virtual Ptr<GenericIf const> attributeIterator_iterKey(AttributeIteratorConst const& it) const;
    virtual void* attributeIterator_iterClone(AttributeIteratorConst const& it) const;
    virtual bool attributeIterator_nonNull(AttributeIteratorConst const& it) const;
    virtual Ptr<GenericIf> attributeIterator_iterDel(AttributeIteratorConst& it) const;
    // The mutable forms; the base gives the constant ones.
    virtual AttributeIteratorConst attributeIterator(AttributeId id);
    virtual AttributeIteratorConst attributeIteratorKey(AttributeId id, Ptr<GenericIf const> const& key);

    // A new interface of the same class on the same thing, same constness,
    // activated.
    virtual Ptr<GenericIf> genericIfClone() const = 0;

    // ---- generic observers and deferral

    // Delivers to the registered generic observers.
    void onAttribute(AttributeId id) override;
    virtual void onAttribute(AttributeId id, Ptr<GenericIf const>& key);
    ListRaw<NotifieeConst>& kivNotifieeList() const { return observers_; }

    // True when the change is left to a later handleNotification (the
    // interface defers); pending, when given, is a keyed collection's count.
    bool kivOnAttribute(AttributeId id, std::uint8_t* pending);
    // Deferring on; turning it off hands what is pending to handleNotification.
    void deferNotificationsIs(bool defer);
    bool defersNotifications() const { return defers_; }
    // The state machine of the pass in progress (never null); each call
    // counts one handled change.
    ActivityStateMachine* actsm() {
        ++sm_.steps;
        return &sm_;
    }
    ActivityStateMachine const& activityStateMachine() const { return sm_; }

protected:
    explicit GenericIf(bool isConst) : isConst_(isConst) {}
    // The refusal of a modifying code on a constant interface.
    void refuseIfConstAndModifying(std::uint32_t op) const;
    // The short name of the wrapped type, for refusals.
    String8 typeShortName() const;

private:
    bool isConst_;
    bool defers_ = false;
    ActivityStateMachine sm_;
    mutable ListRaw<NotifieeConst> observers_;
};

// A generic observer of one generic interface.
class KIV_EXPORT GenericIf::NotifieeConst : public PtrInterface::NotifieeConst {
public:
    NotifieeConst* kivListNext_ = nullptr;

    ~NotifieeConst() override;
    void notifierIs(Ptr<PtrInterface const> const& notifier) override;
    void isRegisteredNotifieeIs(bool registered) const override;
    GenericIf const* genericIf() const { return static_cast<GenericIf const*>(notifierRaw()); }

    // A change of the attribute; the default does nothing.
    void onAttribute(AttributeId id) override;
    // A change of the member with `key` of a keyed collection.
    virtual void onAttribute(AttributeId id, Ptr<GenericIf const> const& key);
};

// The argument list of a request: an ordered queue of generic interfaces.
class KIV_EXPORT GenericIf::List {
public:
    std::deque<Ptr<GenericIf>> queue;
    static KivType* _fwkType();
};

// A generic interface over a List.
class KIV_EXPORT GenericIf::List_ final : public GenericIf {
public:
    static Ptr<List_> make(List list, bool isConst = false);
    List const& list() const { return list_; }

    Ptr<KivType const> valueType() const override;
    void* valuePtr(Ptr<KivType const> const& type) const override;
    String8 strRep() const override;
    Ptr<GenericIf> genericIfClone() const override;

private:
    List_(List list, bool isConst) : GenericIf(isConst), list_(std::move(list)) {}
    List list_;
};

// The record of one walk over a collection attribute: the interface that
// made it, the attribute and an uncounted heap iterator that the record
// owns until attributeIterator_iterDel destroys it (a record dropped before
// that leaks its iterator: end every walk with iterDel).
class KIV_EXPORT GenericIf::AttributeIteratorConst {
public:
    AttributeIteratorConst() = default;
    AttributeIteratorConst(Ptr<GenericIf const> owner, AttributeId id, void* iterator)
        : owner_(std::move(owner)), id_(id), iterator_(iterator) {}
    GenericIf const* owner() const { return owner_.ptr(); }
    AttributeId attrId() const { return id_; }
    void* iterator() const { return iterator_; }
    void iteratorIs(void* iterator) { iterator_ = iterator; }

private:
    Ptr<GenericIf const> owner_;
    AttributeId id_ = 0;
    void* iterator_ = nullptr;
};

// The base of entity interfaces: the entity is the notifier (counted).
class KIV_EXPORT GenericIfEntity : public GenericIf {
public:
    // valueToStrep of the entity as a Kiv::Entity reference.
    String8 strRep() const override;
    // The framework attributes of every entity: zeroReferences (5),
    // isNondestructing (6), name (133).
    AttributeId attributeId(String8 const& name) const override;
    // Reads 5, 6 and 133; writes 6 (isNondestructingIs). Others are refused.
    Ptr<GenericIf> attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override;
    virtual PtrInterface* ptrInterface() const = 0;

protected:
    using GenericIf::GenericIf;
};

// The base of reactor interfaces (a counted object that is not an entity).
class KIV_EXPORT GenericIfPtrInterface : public GenericIf {
public:
    // valueToStrep of the object as a Kiv::PtrInterface reference.
    String8 strRep() const override;
    // name (133), for a reactor.
    AttributeId attributeId(String8 const& name) const override;
    Ptr<GenericIf> attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override;
    virtual PtrInterface* ptrInterface() const = 0;

protected:
    using GenericIf::GenericIf;
};

// The refusals of the protocol. Each exception's what() is the text given.
namespace ExceptionKind {
inline constexpr ExceptionId constInstance = 30;
inline constexpr ExceptionId badIndexAttr = 31;
inline constexpr ExceptionId opNotSupported = 32;
inline constexpr ExceptionId type = 33;
inline constexpr ExceptionId unknownArg = 34;
inline constexpr ExceptionId unknownAttr = 35;
} // namespace ExceptionKind

class KIV_EXPORT ConstException : public Exception { public: using Exception::Exception; };
class KIV_EXPORT BadIndexAttrException : public Exception { public: using Exception::Exception; };
class KIV_EXPORT OpNotSupportedException : public Exception { public: using Exception::Exception; };
class KIV_EXPORT TypeException : public Exception { public: using Exception::Exception; };
class KIV_EXPORT UnknownArgException : public Exception { public: using Exception::Exception; };
class KIV_EXPORT UnknownAttrException : public Exception { public: using Exception::Exception; };

// "attempting to modify a const instance"
[[noreturn]] KIV_EXPORT void throwConstException(String8 const& text);
// A key given where the attribute takes none; the attribute's name.
[[noreturn]] KIV_EXPORT void throwBadIndexAttrException(String8 const& attribute);
// A code the attribute does not support: "<attribute> does not support
// operation 0x<code in hex>"; flag is the exception's flag.
[[noreturn]] KIV_EXPORT void throwOpNotSupportedException(String8 const& attribute, std::uint32_t op, bool flag);
// A missing or mistyped argument, key or value; the name given.
[[noreturn]] KIV_EXPORT void throwTypeException(String8 const& name);
// More arguments than taken; the attribute, operation or type name.
[[noreturn]] KIV_EXPORT void throwUnknownArgException(String8 const& name);
// An attribute the interface does not have; the type's short name.
[[noreturn]] KIV_EXPORT void throwUnknownAttrException(String8 const& name);

} // namespace Kiv
