/*
 * Translates attribute requests that carry only an id, an operation and boxed values into calls on
 * ControllerConfig and RemoteDiodeConfig. A request enters through attributeOp, which runs the
 * const check, then either calls the typed accessor and wraps the result or hands an id it does
 * not know to Kiv::GenericIfEntity. Iteration over the fans uses a heap-allocated typed iterator
 * that travels untyped inside AttributeIteratorConst and is cast back by the iterator methods. The
 * two functions at the end register these classes as makers on a descriptor.
 */
#include "ModelGenericIfs.h"

#include <Hardware/FanController/ControllerConfig.h>
#include <Hardware/TempSensor/RemoteDiodeConfig.h>

#include <Kiv/ObjectGenericIf.h>

namespace Hardware::internal {
namespace {

using FanController::ControllerConfig;
using FanController::FanId;
using Kiv::AttributeId;
using Kiv::GenericIf;
using Kiv::Ptr;
using TempSensor::RemoteDiodeConfig;
using Op = Kiv::GenericIf::AttributeOp;

// The collection fanConfig (258): member by FanId, count, contains, and
// iteration over the fans in the map's order.
class ControllerConfigGenericIf final : public Kiv::ObjectGenericIf<ControllerConfig> {
public:
    using ObjectGenericIf::ObjectGenericIf;
    using Iterator = ControllerConfig::FanConfigIteratorConst;
    static constexpr AttributeId fanConfig = ControllerConfig::AttrId::fanConfig;

    Ptr<GenericIf> attributeOp(Op op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override {
        // Runs before the id is examined, so the check also covers ids that are passed on to
        // GenericIfEntity.
        refuseIfConstAndModifying(op.opId);
        if (op.attrId != fanConfig) return Kiv::GenericIfEntity::attributeOp(op, key, value);
        switch (op.opId) {
        // A fan id that is not in the collection yields a null pointer here, and that null is what
        // genericIf receives.
        case Op::read: return Kiv::KivType::genericIf(object()->fanConfig(keyOf(key.ptr())).ptr(), isConst());
        case Op::count: return Kiv::u32If(object()->fanConfigs(), isConst());
        case Op::contains: return Kiv::boolIf(object()->fanConfig(keyOf(key.ptr())) != nullptr, isConst());
        // The Ptr returned by fanConfigDel is a temporary that lasts until the end of this
        // statement, so the removed fan is still held while it is being wrapped.
        case Op::del: return Kiv::KivType::genericIf(object()->fanConfigDel(keyOf(key.ptr())).ptr(), isConst());
        default: Kiv::throwOpNotSupportedException("fanConfig", op.opId, false);
        }
    }

    AttributeIteratorConst attributeIteratorConst(AttributeId id) const override {
        if (id != fanConfig) return GenericIfEntity::attributeIteratorConst(id);
        // The new Iterator is released through attributeIterator_iterDel, and copies of it come
        // from attributeIterator_iterClone.
        return AttributeIteratorConst(Ptr<GenericIf const>(this), id, new Iterator(object()->fanConfigIterConst()));
    }
    AttributeIteratorConst attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const& key) const override {
        if (id != fanConfig) return GenericIfEntity::attributeIteratorKeyConst(id, key);
        // The key is read before the iterator is allocated, so a key refused with an exception
        // leaves nothing to free.
        FanId const k = keyOf(key.ptr());
        // A linear search from the first fan. With fans 1, 2 and 4 in that order, key 2 stops at
        // the second and later increments go on to 4, while key 3 runs to the end and gives an
        // iterator for which nonNull is false.
        auto* i = new Iterator(object()->fanConfigIterConst());
        while (i->ptr() && !(i->ptr()->fwkKey() == k)) ++*i;
        return AttributeIteratorConst(Ptr<GenericIf const>(this), id, i);
    }
    Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst& it) override {
        if (!mine(it)) return GenericIfEntity::attributeIterator_iterObj(it);
        return member(it);
    }
    Ptr<GenericIf const> attributeIterator_iterObj(AttributeIteratorConst const& it) const override {
        if (!mine(it)) return GenericIfEntity::attributeIterator_iterObj(it);
        return Ptr<GenericIf const>(member(it));
    }
    Ptr<GenericIf> attributeIterator_iterInc(AttributeIteratorConst& it) const override {
        if (!mine(it)) return GenericIfEntity::attributeIterator_iterInc(it);
        // iter() returns a pointer, so the dereference is needed to advance the fan iterator
        // itself. Nothing is returned for the new position; the caller asks iterObj or iterKey.
        ++*iter(it);
        return nullptr;
    }
    Ptr<GenericIf const> attributeIterator_iterKey(AttributeIteratorConst const& it) const override {
        if (!mine(it)) return GenericIfEntity::attributeIterator_iterKey(it);
        // At the end there is no fan to take a key from, so this test must come before the
        // dereference below.
        if (!iter(it)->ptr()) return nullptr;
        return Ptr<GenericIf const>(Kiv::valueIf(FanId::_fwkType(), iter(it)->ptr()->fwkKey(), isConst()));
    }
    void* attributeIterator_iterClone(AttributeIteratorConst const& it) const override {
        if (!mine(it)) return GenericIfEntity::attributeIterator_iterClone(it);
        // A separate copy, so that two iterators advance independently and each is deleted once.
        return new Iterator(*iter(it));
    }
    bool attributeIterator_nonNull(AttributeIteratorConst const& it) const override {
        if (!mine(it)) return GenericIfEntity::attributeIterator_nonNull(it);
        return iter(it)->ptr() != nullptr;
    }
    Ptr<GenericIf> attributeIterator_iterDel(AttributeIteratorConst& it) const override {
        if (!mine(it)) return GenericIfEntity::attributeIterator_iterDel(it);
        delete iter(it);
        // With the pointer cleared, mine() rejects this iterator, so a later call goes to the base
        // class instead of touching the freed object.
        it.iteratorIs(nullptr);
        return nullptr;
    }

private:
    static FanId keyOf(GenericIf const* key) { return Kiv::requiredValue<FanId>(key, "id", FanId::_fwkType()); }
    // Guards the cast in iter(): the stored pointer may be treated as an Iterator only if the id
    // is fanConfig and the pointer is set.
    static bool mine(AttributeIteratorConst const& it) { return it.attrId() == fanConfig && it.iterator(); }
    static Iterator* iter(AttributeIteratorConst const& it) { return static_cast<Iterator*>(it.iterator()); }
    Ptr<GenericIf> member(AttributeIteratorConst const& it) const {
        // Null at the end of the collection, and the casts below keep it null. genericIf is given
        // a non-const pointer, so constness travels in the isConst() argument instead.
        auto const* fan = iter(it)->ptr();
        return Kiv::KivType::genericIf(const_cast<Kiv::PtrInterface*>(static_cast<Kiv::PtrInterface const*>(fan)),
                                       isConst());
    }
};

// localId, globalId and the two environment references read only; offset,
// truThermEnable and alertDisabled settable.
class RemoteDiodeConfigGenericIf final : public Kiv::ObjectGenericIf<RemoteDiodeConfig> {
public:
    using ObjectGenericIf::ObjectGenericIf;
    using Id = RemoteDiodeConfig::AttrId;

    Ptr<GenericIf> attributeOp(Op op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override {
        refuseIfConstAndModifying(op.opId);
        // The lambdas below capture r and k by reference, so they may be used only during the call
        // they are passed to.
        RemoteDiodeConfig* r = object();
        bool const k = isConst();
        switch (op.attrId) {
        case Id::localId:
            return Kiv::readOnly(op, key.ptr(), "localId", [&] { return Kiv::valueIf(SensorId::_fwkType(), r->localId(), k); });
        case Id::globalId:
            return Kiv::readOnly(op, key.ptr(), "globalId", [&] { return Kiv::valueIf(SensorId::_fwkType(), r->globalId(), k); });
        case Id::tempSensorEnvConfig:
            return Kiv::readOnly(op, key.ptr(), "tempSensorEnvConfig",
                                 [&] { return Kiv::KivType::genericIf(r->tempSensorEnvConfig().ptr(), k); });
        case Id::tempSensorEnvStatus:
            return Kiv::readOnly(op, key.ptr(), "tempSensorEnvStatus",
                                 [&] { return Kiv::KivType::genericIf(r->tempSensorEnvStatus().ptr(), k); });
        case Id::offset:
            return settable<Units::Celsius>(op, key.ptr(), value.ptr(), "offset", Units::Celsius::_fwkType(),
                                            [&] { return r->offset(); }, [&](Units::Celsius const& c) { r->offsetIs(c); });
        case Id::truThermEnable:
            return settable<bool>(op, key.ptr(), value.ptr(), "truThermEnable", Kiv::Builtin<bool>::_fwkType(),
                                  [&] { return r->truThermEnable(); }, [&](bool b) { r->truThermEnableIs(b); });
        case Id::alertDisabled:
            return settable<bool>(op, key.ptr(), value.ptr(), "alertDisabled", Kiv::Builtin<bool>::_fwkType(),
                                  [&] { return r->alertDisabled(); }, [&](bool b) { r->alertDisabledIs(b); });
        default: return Kiv::GenericIfEntity::attributeOp(op, key, value);
        }
    }

private:
    // T and type must describe the same value type, because type is the descriptor used both to
    // box what read() returns and to unpack the argument as T. Writes go through the ordinary
    // setters, so notifiees hear of a generic write just as of a direct one, and an unchanged
    // value stays silent.
    template <class T, class Read, class Set>
    Ptr<GenericIf> settable(Op op, GenericIf const* key, GenericIf const* value, char const* name, Kiv::KivType* type,
                            Read&& read, Set&& set) {
        // A single value has no members to index, so a key is refused for reads and writes alike.
        if (key) Kiv::throwBadIndexAttrException(name);
        if (op.opId == Op::read) return Kiv::valueIf(type, read(), isConst());
        if (op.opId != Op::write) Kiv::throwOpNotSupportedException(name, op.opId, false);
        set(Kiv::requiredValue<T>(value, name, type));
        return nullptr;
    }
};

} // namespace

// Takes the descriptor as an argument because it is called while ControllerConfig::_fwkType() is
// still initialising its static; asking for it by that function here would re-enter the
// initialisation.
KIV_LOAD_TIME void controllerConfigGenericIfIs(Kiv::KivType* type) {
    Kiv::ObjectGenericIf<ControllerConfig>::makerIs<ControllerConfigGenericIf>(type);
}
KIV_LOAD_TIME void remoteDiodeConfigGenericIfIs(Kiv::KivType* type) {
    Kiv::ObjectGenericIf<RemoteDiodeConfig>::makerIs<RemoteDiodeConfigGenericIf>(type);
}

} // namespace Hardware::internal
