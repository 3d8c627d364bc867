/*
 * Gives the generic interfaces their common behaviour: reading, writing and observing attributes
 * by id. GenericIf itself answers as an interface without attributes; the entity and reactor
 * variants handle a few framework attributes and pass other ids down to it, where they end in an
 * unknown-attribute refusal. Refusals leave through the throw helpers, and each attributeOp here
 * checks constness before it looks at the attribute. Change notifications go straight to the
 * observers or, while deferral is on, collapse into one pending id that is handled when deferral
 * ends.
 */
#include <Kiv/Builtin.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>
#include <Kiv/Notifier.h>
#include <Kiv/TextForms.h>
#include <Kiv/ValueGenericIf.h>

#include <cstdio>

namespace Kiv {

void redispatch(ActivityStateMachine* sm) {
    if (sm) ++sm->redispatches;
}

// ---- refusals

namespace {
// Being noreturn, this lets a function with a result end in a refusal without a dummy return.
template <class E>
[[noreturn]] void raise(String8 const& text, ExceptionId kind, bool flag = false) {
    throw E(text, ExceptionIds(kind), flag);
}
} // namespace

void throwConstException(String8 const& text) { raise<ConstException>(text, ExceptionKind::constInstance); }
void throwBadIndexAttrException(String8 const& attribute) {
    raise<BadIndexAttrException>(attribute, ExceptionKind::badIndexAttr);
}
void throwOpNotSupportedException(String8 const& attribute, std::uint32_t op, bool flag) {
    // "0x", at most eight hex digits and the terminator take 11 bytes, so the code is not cut
    // short.
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(op));
    raise<OpNotSupportedException>(attribute + " does not support operation " + code, ExceptionKind::opNotSupported,
                                   flag);
}
void throwTypeException(String8 const& name) { raise<TypeException>(name, ExceptionKind::type); }
void throwUnknownArgException(String8 const& name) { raise<UnknownArgException>(name, ExceptionKind::unknownArg); }
void throwUnknownAttrException(String8 const& name) { raise<UnknownAttrException>(name, ExceptionKind::unknownAttr); }

// ---- GenericIf

using Binding = NotifierBinding<GenericIf, GenericIf::NotifieeConst>;

// The binding is told in the destructor's body, while observers_ still exists.
GenericIf::~GenericIf() { Binding::notifierGone(observers_); }

// Reads pass on a const instance; only operations that isModifying names are refused. Callers run
// this first, so writing an unknown attribute of a const instance raises ConstException, not
// UnknownAttrException.
void GenericIf::refuseIfConstAndModifying(std::uint32_t op) const {
    if (isConst_ && AttributeOp::isModifying(op)) throwConstException("attempting to modify a const instance");
}

String8 GenericIf::typeShortName() const {
    Ptr<KivType const> type = valueType();
    return type ? type->name() : String8("GenericIf");
}

// Zero stands for "no such attribute"; the variants below come here once their own names have
// failed to match.
AttributeId GenericIf::attributeId(String8 const&) const { return 0; }

// An interface without a type and an id its type does not know both give an empty text, so callers
// cannot tell the two cases apart.
String8 GenericIf::attributeString(AttributeId id) const {
    Ptr<KivType const> type = valueType();
    if (KivAttr* a = type ? type->attribute(id) : nullptr) return a->name();
    return String8();
}

Ptr<GenericIf> GenericIf::attributeOp(AttributeOp op, Ptr<GenericIf const> const&, Ptr<GenericIf> const&) {
    refuseIfConstAndModifying(op.opId);
    // Reached for ids no override handled; the text carried is the type's short name.
    throwUnknownAttrException(typeShortName());
}

// The base has no collections: its iterators carry a null position, attributeIterator_nonNull
// answers false and the other steps answer null. The key of the keyed form is ignored here.
GenericIf::AttributeIteratorConst GenericIf::attributeIteratorConst(AttributeId id) const {
    return AttributeIteratorConst(Ptr<GenericIf const>(this), id, nullptr);
}
GenericIf::AttributeIteratorConst GenericIf::attributeIteratorKeyConst(AttributeId id,
                                                                      Ptr<GenericIf const> const&) const {
    return AttributeIteratorConst(Ptr<GenericIf const>(this), id, nullptr);
}
Ptr<GenericIf> GenericIf::attributeIterator_iterObj(AttributeIteratorConst&) { return nullptr; }
Ptr<GenericIf const> GenericIf::attributeIterator_iterObj(AttributeIteratorConst const&) const { return nullptr; }
Ptr<GenericIf> GenericIf::attributeIterator_iterInc(AttributeIteratorConst&) const { return nullptr; }
Ptr<GenericIf const> GenericIf::attributeIterator_iterKey(AttributeIteratorConst const&) const { return nullptr; }
void* GenericIf::attributeIterator_iterClone(AttributeIteratorConst const&) const { return nullptr; }
bool GenericIf::attributeIterator_nonNull(AttributeIteratorConst const&) const { return false; }
Ptr<GenericIf> GenericIf::attributeIterator_iterDel(AttributeIteratorConst&) const { return nullptr; }
GenericIf::AttributeIteratorConst GenericIf::attributeIterator(AttributeId id) { return attributeIteratorConst(id); }
GenericIf::AttributeIteratorConst GenericIf::attributeIteratorKey(AttributeId id, Ptr<GenericIf const> const& key) {
    return attributeIteratorKeyConst(id, key);
}

void GenericIf::onAttribute(AttributeId id) {
    deliverNotification(observers_, id, [id](NotifieeConst& n) { n.onAttribute(id); });
}

void GenericIf::onAttribute(AttributeId id, Ptr<GenericIf const>& key) {
    deliverNotification(observers_, id, [id, &key](NotifieeConst& n) { n.onAttribute(id, key); });
}

// Returns true when the change was recorded for later, and false when nothing is deferred and the
// caller still has to notify.
bool GenericIf::kivOnAttribute(AttributeId id, std::uint8_t* pending) {
    if (!defers_) return false;
    AttributeId const was = pendingAttrId();
    // Zero means nothing is pending. One id is kept as it is, and a second, different one widens
    // it to allAttributes: the ids 5, 5, 7 leave 5, then 5, then allAttributes, which stays
    // whatever follows.
    if (was == 0)
        pendingAttrIdIs(id);
    else if (was != id)
        pendingAttrIdIs(allAttributes);
    // The caller's counter stops at 255 instead of wrapping to 0, which would read as nothing
    // pending.
    if (pending && *pending != 0xFF) ++*pending;
    return true;
}

void GenericIf::deferNotificationsIs(bool defer) {
    // Deferral is a switch, not a count: after two calls with true, a single false ends it.
    if (defer == defers_) return;
    // Cleared before the pending notification is handled, so that a change an observer makes
    // meanwhile is not recorded as deferred by kivOnAttribute.
    defers_ = defer;
    if (!defer && pendingAttrId() != 0) {
        auto self = countedThis(this);   // an observer may drop the last holder
        handleNotification(nullptr);
    }
}

// ---- generic observers

GenericIf::NotifieeConst::~NotifieeConst() { Binding::observerGone(*this); }
void GenericIf::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
    Binding::notifierIs(*this, notifier);
}
void GenericIf::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
    Binding::isRegisteredNotifieeIs(*this, registered);
}
// The defaults do nothing, so an observer need override only the form it wants.
void GenericIf::NotifieeConst::onAttribute(AttributeId) {}
void GenericIf::NotifieeConst::onAttribute(AttributeId, Ptr<GenericIf const> const&) {}

// ---- argument lists

KivType* GenericIf::List::_fwkType() {
    // The lambda runs on the first call only, and the language makes concurrent first callers wait
    // for it, so they all get one descriptor. It is entered by hand with no base and no
    // attributes.
    static KivType* const type = [] {
        auto* t = new KivType("List", nullptr, nullptr, 0);
        t->isNondestructingIs(true);
        t->isValueIs(true);
        t->sizeIs(sizeof(List));
        t->hasGenericIfSupportIs(true);
        KivType::typeNodeIs(t, "Kiv::GenericIf::List");
        return t;
    }();
    return type;
}

Ptr<GenericIf::List_> GenericIf::List_::make(List list, bool isConst) {
    Ptr<List_> gi(new List_(std::move(list), isConst));
    // Notification is switched on only after the constructor has finished and a Ptr holds the
    // object.
    gi->hasNotificationActiveIs(true);
    return gi;
}

Ptr<KivType const> GenericIf::List_::valueType() const { return Ptr<KivType const>(List::_fwkType()); }

void* GenericIf::List_::valuePtr(Ptr<KivType const> const& type) const {
    // The check compares descriptor addresses, not names; a match is what allows the caller to
    // cast the result to List*.
    if (type.ptr() != List::_fwkType()) throwTypeException("Kiv::GenericIf::List_");
    // The address is that of the list held here, not of a copy, so writing through it changes this
    // interface.
    return const_cast<List*>(&list_);
}

// Elements print in queue order, each through its own strRep: the values 7, null and true give
// "(7, null, true)", and an empty list gives "()".
String8 GenericIf::List_::strRep() const {
    String8 text("(");
    bool first = true;
    for (Ptr<GenericIf> const& e : list_.queue) {
        if (!first) text += ", ";
        first = false;
        text += e ? e->strRep() : String8("null");
    }
    return text + ")";
}

Ptr<GenericIf> GenericIf::List_::genericIfClone() const { return make(list_, isConst()); }

// ---- framework attributes of entities and reactors

namespace {
Ptr<GenericIf> boolIf(bool v, bool isConst) { return ValueGenericIf<bool>::make(Builtin<bool>::_fwkType(), v, isConst); }
} // namespace

String8 GenericIfEntity::strRep() const { return valueToStrep(static_cast<Entity const*>(ptrInterface())); }

AttributeId GenericIfEntity::attributeId(String8 const& name) const {
    if (name == "zeroReferences") return Entity::AttrId::zeroReferences;
    if (name == "isNondestructing") return Entity::AttrId::isNondestructing;
    if (name == "name") return Entity::AttrId::name;
    return GenericIf::attributeId(name);
}

// The object behind the interface must be an Entity, as the static_cast checks nothing. An unknown
// id falls to the base, which refuses it.
Ptr<GenericIf> GenericIfEntity::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key,
                                            Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    auto* entity = static_cast<Entity*>(ptrInterface());
    switch (op.attrId) {
    case Entity::AttrId::zeroReferences:
    case Entity::AttrId::name:
        // None of these attributes is a collection, so a key is refused before the operation is
        // even looked at.
        if (key) throwBadIndexAttrException(attributeString(op.attrId));
        if (op.opId != AttributeOp::read) throwOpNotSupportedException(attributeString(op.attrId), op.opId, false);
        if (op.attrId == Entity::AttrId::name)
            return ValueGenericIf<Name>::make(Builtin<Name>::_fwkType(), entity->name(), isConst());
        // Computed from the reference count at each read; nothing is stored under this id.
        return boolIf(entity->references() == 0, isConst());
    case Entity::AttrId::isNondestructing:
        if (key) throwBadIndexAttrException("isNondestructing");
        if (op.opId == AttributeOp::read) return boolIf(entity->isNondestructing(), isConst());
        if (op.opId == AttributeOp::write) {
            if (!value) throwTypeException("isNondestructing");
            // valuePtr gets bool's descriptor, and a ValueGenericIf of another type refuses it: an
            // interface holding the unsigned int 1 raises a type exception instead of being read
            // as a bool.
            bool const v = *static_cast<bool*>(value->valuePtr(Ptr<KivType const>(Builtin<bool>::_fwkType())));
            entity->isNondestructingIs(v);
            // A write has no result; success shows as a null return without an exception.
            return nullptr;
        }
        // This throws, so control does not run on into the default case.
        throwOpNotSupportedException("isNondestructing", op.opId, false);
    default:
        return GenericIf::attributeOp(op, key, value);
    }
}

String8 GenericIfPtrInterface::strRep() const { return valueToStrep(static_cast<PtrInterface const*>(ptrInterface())); }

AttributeId GenericIfPtrInterface::attributeId(String8 const& name) const {
    // Reactors share Entity's id for the name, so the same id works on both kinds of interface.
    if (name == "name") return Entity::AttrId::name;
    return GenericIf::attributeId(name);
}

Ptr<GenericIf> GenericIfPtrInterface::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key,
                                                  Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    if (op.attrId == Entity::AttrId::name) {
        if (key) throwBadIndexAttrException("name");
        if (op.opId != AttributeOp::read) throwOpNotSupportedException("name", op.opId, false);
        String8 n;
        // An object that is no reactor still answers the read, with an empty name.
        if (auto* reactor = dynamic_cast<PtrInterface::NotifieeConst*>(ptrInterface())) n = reactor->name();
        return ValueGenericIf<Name>::make(Builtin<Name>::_fwkType(), Name(n), isConst());
    }
    return GenericIf::attributeOp(op, key, value);
}

} // namespace Kiv
