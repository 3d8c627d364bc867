// _hwsb820_testtypes: a test-only module that registers a type the library
// has never heard of, "PyTest::Gauge", in the process's type registry when
// it is imported. hwsb820 reaches it like any other registered type, with
// no Python code of its own: that is what the tests prove with it.
//
// A Gauge is an entity made from (name, capacity) with a settable level, a
// read-only capacity, a settable reference to another gauge and an
// operation reset() that empties it. Its interface answers level
// out of range (above capacity) with Kiv::RangeException.
#include <Kiv/Builtin.h>
#include <Kiv/Entity.h>
#include <Kiv/GenericIfRequests.h>
#include <Kiv/IntrospectionReactor.h>
#include <Kiv/ObjectGenericIf.h>
#include <Kiv/TextForms.h>

#include <pybind11/pybind11.h>

namespace {

using Kiv::GenericIf;
using Kiv::KivType;
using Kiv::Ptr;
using Op = Kiv::GenericIf::AttributeOp;

KivType* gaugeType();

struct Gauge : Kiv::Entity {
    Gauge(Kiv::Name name, unsigned int capacity) : Kiv::Entity(std::move(name)), capacity(capacity) {}
    KivType const* fwkType() const override { return gaugeType(); }
    unsigned int level = 0;
    unsigned int const capacity;
    Ptr<Gauge> peer;
};

constexpr Kiv::AttributeId levelId = 300, capacityId = 301, peerId = 302, resetId = 303;

struct GaugeGenericIf final : Kiv::ObjectGenericIf<Gauge> {
    using ObjectGenericIf::ObjectGenericIf;
    Ptr<GenericIf> attributeOp(Op op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override {
        refuseIfConstAndModifying(op.opId);
        Gauge& g = *object();
        switch (op.attrId) {
        case levelId:
            if (key) Kiv::throwBadIndexAttrException("level");
            if (op.opId == Op::read) return Kiv::u32If(g.level, isConst());
            if (op.opId != Op::write) Kiv::throwOpNotSupportedException("level", op.opId, false);
            {
                unsigned int const v = Kiv::requiredValue<unsigned int>(value.ptr(), "level",
                                                                         Kiv::Builtin<unsigned int>::_fwkType());
                if (v > g.capacity) Kiv::throwRangeException("level " + Kiv::valueToStrep(v) + " above capacity");
                g.level = v;
            }
            return nullptr;
        case capacityId:
            return Kiv::readOnly(op, key.ptr(), "capacity", [&] { return Kiv::u32If(g.capacity, isConst()); });
        case peerId:
            if (key) Kiv::throwBadIndexAttrException("peer");
            if (op.opId == Op::read) return KivType::genericIf(g.peer.ptr(), isConst());
            if (op.opId != Op::write) Kiv::throwOpNotSupportedException("peer", op.opId, false);
            g.peer = Kiv::refOf<Gauge>(value.ptr(), gaugeType());
            return nullptr;
        case resetId:
            return Kiv::callOperation(op, key.ptr(), "reset", [&] { g.level = 0; });
        default: return Kiv::GenericIfEntity::attributeOp(op, key, value);
        }
    }
};

// Its descriptor makes gauges from an argument list (name, capacity).
struct GaugeType final : KivType {
    GaugeType() : KivType("Gauge", nullptr, Kiv::Entity::_fwkType(), 0) {}
    Ptr<GenericIf> genericIf(GenericIf const* arguments, bool isConst) const override {
        Kiv::Arguments args(arguments, "Gauge");
        Kiv::Name name = args.value<Kiv::Name>("name", Kiv::Builtin<Kiv::Name>::_fwkType());
        unsigned int capacity = args.value<unsigned int>("capacity", Kiv::Builtin<unsigned int>::_fwkType());
        args.end();
        Ptr<Gauge> g(new Gauge(std::move(name), capacity));
        return genericIf_(g.ptr(), isConst);
    }
    using KivType::genericIf;
};

KivType* gaugeType() {
    static KivType* const type = [] {
        auto* t = new GaugeType();
        t->isNondestructingIs(true);
        Kiv::Entity::_fwkType()->derivedTypeQEnq(t);
        Ptr<Kiv::IntrospectionReactor> registry = Kiv::IntrospectionReactor::global();
        registry->handleNameSpace("PyTest");
        registry->handleType(t, Kiv::Entity::_fwkType());
        t->sizeIs(sizeof(Gauge));
        t->isEntityIs(true);
        t->hasGenericIfSupportIs(true);
        for (char const* p : {"name", "capacity"}) t->constructorArgNameQEnq(p);
        for (char const* p : {"Kiv::Name", "U32"}) t->constructorArgTypeQEnq(p);
        for (Ptr<Kiv::KivAttr> const& a : Kiv::Entity::_fwkType()->attributes())
            t->attributeQEnq(Ptr<Kiv::KivAttr>(new Kiv::KivAttr(*a, t)));
        auto def = [&](char const* name, KivType* type, Kiv::AttrKind kind, Kiv::AttributeId id) {
            registry->defNoninstantiatingAttr(t, name, type, nullptr, Kiv::attrFlagsOf(kind),
                                              Kiv::attrIntrospectionOf(kind), id);
            registry->handleAttrContextExit();
        };
        def("level", Kiv::Builtin<unsigned int>::_fwkType(), Kiv::AttrKind::settableValue, levelId);
        def("capacity", Kiv::Builtin<unsigned int>::_fwkType(), Kiv::AttrKind::ctorValue, capacityId);
        def("peer", t, Kiv::AttrKind::settableRef, peerId);
        def("reset", Kiv::Builtin<void*>::_fwkType(), Kiv::AttrKind::operation, resetId);
        registry->handleScopeExit();   // the type
        registry->handleScopeExit();   // "PyTest"
        KivType::typeNodeIs(t, "PyTest::Gauge");
        Kiv::ObjectGenericIf<Gauge>::makerIs<GaugeGenericIf>(t);
        return t;
    }();
    return type;
}

} // namespace

PYBIND11_MODULE(_hwsb820_testtypes, m) {
    m.doc() = "Registers PyTest::Gauge, a type only the tests know, when imported.";
    gaugeType();
    m.attr("type_name") = "PyTest::Gauge";
}
