/*
 * Describes the Widget type at run time, so that generic code can list and read its attributes.
 * type() builds the attribute table once, and WidgetGenericIf answers reads by attribute id. The
 * ids tie the two together: a number in the table must match its case in attributeOp().
 */
#include "support/Widget.h"

#include <Kiv/Builtin.h>
#include <Kiv/Exception.h>
#include <Kiv/GenericIfRequests.h>
#include <Kiv/ObjectGenericIf.h>

namespace TestSupport {

namespace {

using Kiv::GenericIf;
using Kiv::KivType;
using Kiv::Ptr;
using Op = Kiv::GenericIf::AttributeOp;

struct WidgetGenericIf final : Kiv::ObjectGenericIf<Widget> {
    using ObjectGenericIf::ObjectGenericIf;
    Ptr<GenericIf> attributeOp(Op op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) override {
        switch (op.attrId) {
        case 300: return Kiv::readOnly(op, key.ptr(), "size", [&] { return Kiv::u32If(object()->size, isConst()); });
        // The child and peer interfaces take on this one's constness, so a const view stays const
        // further down the tree.
        case 301: return KivType::genericIf(object()->child.ptr(), isConst());
        case 302: return KivType::genericIf(object()->peer.ptr(), isConst());
        case 303: throw Kiv::RangeException("broken");
        // 304 and 305 are in the table but have no case, so they end up in the base class.
        default: return Kiv::GenericIfEntity::attributeOp(op, key, value);
        }
    }
};

} // namespace

KivType* Widget::type() {
    // The initialiser runs on the first call only, and later calls return the same pointer.
    static KivType* const type = [] {
        auto* t = new KivType("Widget", nullptr, Kiv::Entity::_fwkType(), 0);
        t->isNondestructingIs(true);
        t->isEntityIs(true);
        KivType::typeNodeIs(t, "Test::Widget");
        auto& table = *t->attrTable();
        table.attrIs("size", Kiv::Builtin<unsigned int>::_fwkType(), nullptr, nullptr,
                     Kiv::attrFlagsOf(Kiv::AttrKind::ctorValue), 300);
        // Uses t rather than type(): calling type() here would re-enter the initialisation of its
        // own static.
        table.attrIs("child", t, nullptr, nullptr, Kiv::attrFlagsOf(Kiv::AttrKind::ownedChild), 301);
        table.attrIs("peer", t, nullptr, nullptr, Kiv::attrFlagsOf(Kiv::AttrKind::ctorRef), 302);
        table.attrIs("broken", Kiv::Builtin<bool>::_fwkType(), nullptr, nullptr,
                     Kiv::attrFlagsOf(Kiv::AttrKind::state), 303);
        table.attrIs("unanswered", Kiv::Builtin<bool>::_fwkType(), nullptr, nullptr,
                     Kiv::attrFlagsOf(Kiv::AttrKind::state), 304);
        table.attrIs("doIt", Kiv::Builtin<void*>::_fwkType(), nullptr, nullptr,
                     Kiv::attrFlagsOf(Kiv::AttrKind::operation), 305)
            ->introspectionFlagsIs(Kiv::KivAttrIntrospectionFlags::isFunction);
        Kiv::ObjectGenericIf<Widget>::makerIs<WidgetGenericIf>(t);
        return t;
    }();
    return type;
}

} // namespace TestSupport
