/*
 * Lets tools read, set and operate GPOs, their drivers and register windows by attribute id
 * instead of through their C++ types. A request enters an adapter's attributeOp, which refuses
 * modifying operations on a const handle before anything else, then switches on the id and calls
 * the object's own getter, setter or operation. Ids an adapter does not list go on to the entity
 * adapter. The handle's constness is passed to the values and handles built here, so reading
 * through a const handle does not give a modifiable one. The adapters are local to this source;
 * the functions at the end install them on the type descriptors.
 */
#include "FruGenericIfs.h"

#include <Fru/ActiveType.h>
#include <Fru/Gpo.h>
#include <Fru/GpoImpl.h>
#include <Fru/Ham.h>
#include <Fru/HamType.h>
#include <Fru/PciHam.h>

#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>

#include <Kiv/ObjectGenericIf.h>
#include <Kiv/ValueGenericIf.h>

#include <type_traits>

namespace Fru {

// The enumerator's text, quoted as value texts are.
static Kiv::String8 valueToStrep(ActiveType value) {
    for (Kiv::AttrDef const& row : activeTypeAttrTable)
        if (row.id == value) return Kiv::valueToStrep(Kiv::String8(row.name));
    return Kiv::String8("ActiveType(") + Kiv::valueToStrep(static_cast<unsigned long long>(value)) + ")";
}

// Lives in HamType's own namespace, so an unqualified call with a HamType finds it by
// argument-dependent lookup; inside internal it would not be found that way.
static Kiv::String8 valueToStrep(HamType value) {
    for (Kiv::AttrDef const& row : hamTypeAttrTable)
        if (row.id == value) return Kiv::valueToStrep(Kiv::String8(row.name));
    // The enumeration can hold any unsigned int, so a value without a row still gets a text: 7
    // matches neither 0 nor 1 and comes out as its number between "HamType(" and ")".
    return Kiv::String8("HamType(") + Kiv::valueToStrep(static_cast<unsigned long long>(value)) + ")";
}

namespace internal {
namespace {

using Kiv::GenericIf;
using Kiv::Ptr;
using Op = Kiv::GenericIf::AttributeOp;

// A settable enumeration or bool: no key, code 0 reads, 0x80 sets from a
// non-null value of the attribute's type.
template <class T, class Read, class Set>
Ptr<GenericIf> settable(Op op, GenericIf const* key, GenericIf const* value, char const* name, Kiv::KivType* type,
                        bool isConst, Read&& read, Set&& set) {
    // Tested before the operation code, so even a plain read is refused when it carries a key.
    if (key) Kiv::throwBadIndexAttrException(name);
    if (op.opId == Op::read) return Kiv::valueIf(type, read(), isConst);
    // Reads have already returned, so any code left that is not a write is refused before the
    // setter can run. The value is extracted before set is called; if that throws, the object
    // keeps its old state.
    if (op.opId != Op::write) Kiv::throwOpNotSupportedException(name, op.opId, false);
    set(Kiv::requiredValue<T>(value, name, type));
    return nullptr;
}

class GpoGenericIf final : public Kiv::ObjectGenericIf<Gpo> {
public:
    using ObjectGenericIf::ObjectGenericIf;
    Ptr<GenericIf> attributeOp(Op op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override {
        // Stands before the switch so that it also covers the ids passed on in the default branch.
        refuseIfConstAndModifying(op.opId);
        Gpo* g = object();
        switch (op.attrId) {
        case Gpo::AttrId::impl:
            return Kiv::readOnly(op, key.ptr(), "impl", [&] { return Kiv::KivType::genericIf(g->impl().ptr(), isConst()); });
        case Gpo::AttrId::activeType:
            return settable<ActiveType>(op, key.ptr(), value.ptr(), "activeType", _fwkType_ActiveType(), isConst(),
                                        [&] { return g->activeType(); }, [&](ActiveType t) { g->activeTypeIs(t); });
        case Gpo::AttrId::asserted:
            return settable<bool>(op, key.ptr(), value.ptr(), "asserted", Kiv::Builtin<bool>::_fwkType(), isConst(),
                                  [&] { return g->asserted(); }, [&](bool a) { g->assertedIs(a); });
        case Gpo::AttrId::doMakeImpl:
            return Kiv::callOperation(op, key.ptr(), "doMakeImpl", [&] { g->doMakeImpl(); });
        default: return Kiv::GenericIfEntity::attributeOp(op, key, value);
        }
    }
};

// Works on the driver directly, without going through the GPO that holds it. doSet, doClear and
// doRead are virtual, so the concrete pin driver runs.
class GpoImplGenericIf final : public Kiv::ObjectGenericIf<GpoImpl> {
public:
    using ObjectGenericIf::ObjectGenericIf;
    Ptr<GenericIf> attributeOp(Op op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override {
        refuseIfConstAndModifying(op.opId);
        GpoImpl* d = object();
        switch (op.attrId) {
        case GpoImpl::AttrId::activeType:
            return settable<ActiveType>(op, key.ptr(), value.ptr(), "activeType", _fwkType_ActiveType(), isConst(),
                                        [&] { return d->activeType(); }, [&](ActiveType t) { d->activeTypeIs(t); });
        // Gives the stored state and does not sample the pin; a caller wanting a fresh value runs
        // doRead first, through which the driver reports what it found.
        case GpoImpl::AttrId::lastReadState:
            return Kiv::readOnly(op, key.ptr(), "lastReadState", [&] { return Kiv::boolIf(d->lastReadState(), isConst()); });
        case GpoImpl::AttrId::hardwarePresent:
            return Kiv::readOnly(op, key.ptr(), "hardwarePresent",
                                 [&] { return Kiv::boolIf(d->hardwarePresent(), isConst()); });
        case GpoImpl::AttrId::doSet: return Kiv::callOperation(op, key.ptr(), "doSet", [&] { d->doSet(); });
        case GpoImpl::AttrId::doClear: return Kiv::callOperation(op, key.ptr(), "doClear", [&] { d->doClear(); });
        case GpoImpl::AttrId::doRead: return Kiv::callOperation(op, key.ptr(), "doRead", [&] { d->doRead(); });
        default: return Kiv::GenericIfEntity::attributeOp(op, key, value);
        }
    }
};

// A window's constructor arguments, read only: what a tool (or a dump
// comparing a replica with its source) can see of it.
template <class H>
Ptr<GenericIf> hamAttributeOp(Kiv::ObjectGenericIf<H>& gi, H* h, Op op, Ptr<GenericIf const> const& key,
                              Ptr<GenericIf> const& value) {
    // Handed on to the base window's handle as well, so walking up from a const window stays
    // const.
    bool const k = gi.isConst();
    switch (op.attrId) {
    case Ham::AttrId::kind:
        return Kiv::readOnly(op, key.ptr(), "kind", [&] { return Kiv::valueIf(_fwkType_HamType(), h->kind(), k); });
    case Ham::AttrId::base:
        return Kiv::readOnly(op, key.ptr(), "base", [&] { return Kiv::KivType::genericIf(h->base().ptr(), k); });
    // Relative to the direct base, not to the root: a window at 2 on a window at 0x105 reports 2,
    // not 0x107.
    case Ham::AttrId::offset: return Kiv::readOnly(op, key.ptr(), "offset", [&] { return Kiv::u32If(h->offset(), k); });
    // The configured size as given: 0 stays 0 here and is not replaced by the length up to the end
    // of the base.
    case Ham::AttrId::size: return Kiv::readOnly(op, key.ptr(), "size", [&] { return Kiv::u32If(h->size(), k); });
    case Ham::AttrId::filename:
        return Kiv::readOnly(op, key.ptr(), "filename",
                             [&] { return Kiv::valueIf(Kiv::Builtin<Kiv::String8>::_fwkType(), h->filename(), k); });
    default: break;
    }
    // Must be if constexpr: with H = Ham these getters do not exist, and the discarded branch is
    // not instantiated. The ids do not overlap (Ham has 258 to 262, PciHam 263 to 267), so id 265
    // on a PciHam leaves the first switch by its default and is answered here.
    if constexpr (std::is_same_v<H, PciHam>) {
        switch (op.attrId) {
        case PciHam::AttrId::deviceName:
            return Kiv::readOnly(op, key.ptr(), "deviceName",
                                 [&] { return Kiv::valueIf(Kiv::Builtin<Kiv::Name>::_fwkType(), h->deviceName(), k); });
        case PciHam::AttrId::pciDeviceStatusDirName:
            return Kiv::readOnly(op, key.ptr(), "pciDeviceStatusDirName", [&] {
                return Kiv::valueIf(Kiv::Builtin<Kiv::String8>::_fwkType(), h->pciDeviceStatusDirName(), k);
            });
        case PciHam::AttrId::address:
            return Kiv::readOnly(op, key.ptr(), "address",
                                 [&] { return Kiv::valueIf(Inventory::PciAddress::_fwkType(), h->address(), k); });
        case PciHam::AttrId::pciId:
            return Kiv::readOnly(op, key.ptr(), "pciId",
                                 [&] { return Kiv::valueIf(Inventory::PciId::_fwkType(), h->pciId(), k); });
        case PciHam::AttrId::terminateOnHardwareRemoval:
            return Kiv::readOnly(op, key.ptr(), "terminateOnHardwareRemoval",
                                 [&] { return Kiv::boolIf(h->terminateOnHardwareRemoval(), k); });
        default: break;
        }
    }
    // The qualified name turns off virtual dispatch. A plain gi.attributeOp would land in
    // HamGenericIf again and recurse without end for an unlisted id.
    return gi.Kiv::GenericIfEntity::attributeOp(op, key, value);
}

// One adapter for both window classes; the attribute choice is made in hamAttributeOp. The base
// class depends on H, so its members need this-> to be found.
template <class H>
class HamGenericIf final : public Kiv::ObjectGenericIf<H> {
public:
    using Kiv::ObjectGenericIf<H>::ObjectGenericIf;
    Ptr<GenericIf> attributeOp(Op op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override {
        this->refuseIfConstAndModifying(op.opId);
        return hamAttributeOp<H>(*this, this->object(), op, key, value);
    }
};

} // namespace

KIV_LOAD_TIME void hamGenericIfIs(Kiv::KivType* type) { Kiv::ObjectGenericIf<Ham>::makerIs<HamGenericIf<Ham>>(type); }
// PciHam needs its own instantiation: HamGenericIf<Ham> would pass ids such as deviceName on to
// the entity adapter.
KIV_LOAD_TIME void pciHamGenericIfIs(Kiv::KivType* type) { Kiv::ObjectGenericIf<PciHam>::makerIs<HamGenericIf<PciHam>>(type); }
KIV_LOAD_TIME void hamTypeGenericIfIs(Kiv::KivType* type) { Kiv::valueGenericIfMakersIs<HamType>(type); }

KIV_LOAD_TIME void gpoGenericIfIs(Kiv::KivType* type) { Kiv::ObjectGenericIf<Gpo>::makerIs<GpoGenericIf>(type); }
KIV_LOAD_TIME void gpoImplGenericIfIs(Kiv::KivType* type) { Kiv::ObjectGenericIf<GpoImpl>::makerIs<GpoImplGenericIf>(type); }
KIV_LOAD_TIME void activeTypeGenericIfIs(Kiv::KivType* type) { Kiv::valueGenericIfMakersIs<ActiveType>(type); }

} // namespace internal
} // namespace Fru
