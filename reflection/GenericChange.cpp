#include "reflection/GenericChange.h"

#include <Kiv/Exception.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

#include <string>

namespace Hardware::Sb820 {

using Kiv::GenericIf;
using Op = GenericIf::AttributeOp;

GenericChange genericChange(Kiv::Entity const& entity, Kiv::AttributeId attribute, GenericIf const* key) {
    GenericChange change;
    change.entity = entity.fullName();
    change.key = Kiv::Ptr<GenericIf const>(key);
    Kiv::Ptr<GenericIf> gi = Kiv::KivType::genericIf(&entity);
    Kiv::Ptr<Kiv::KivType const> type = gi ? gi->valueType() : nullptr;
    Kiv::KivAttr const* a = type ? type->attribute(attribute) : nullptr;
    if (!a) {
        change.attribute = entity.attributeString(attribute);
        return change;
    }
    change.attribute = a->name();
    change.kind = genericAttributeKind(*a);
    try {
        switch (change.kind) {
        case GenericAttributeKind::none:
        case GenericAttributeKind::operation: break;   // reading an operation would call it
        case GenericAttributeKind::collection:
            change.now = key ? gi->attributeOp({attribute, Op::read}, change.key, nullptr)
                             : gi->attributeOp({attribute, Op::count}, nullptr, nullptr);
            break;
        default: change.now = gi->attributeOp({attribute, Op::read}, nullptr, nullptr); break;
        }
    } catch (Kiv::Exception const& e) {
        change.now = nullptr;
        change.failure = e.what();
    }
    return change;
}

std::string genericChangeText(GenericChange const& change, GenericDumpOptions options) {
    std::string line = change.entity.str() + ' ' + change.attribute.str();
    if (change.key) line += '[' + change.key->strRep().str() + ']';
    if (change.failure) return line + ": !" + *change.failure;
    switch (change.kind) {
    case GenericAttributeKind::none:
    case GenericAttributeKind::operation: return line + " changed";
    case GenericAttributeKind::child:
    case GenericAttributeKind::collection: {
        if (!change.now) return line + (change.key ? ": removed" : ": null");
        if (change.kind == GenericAttributeKind::collection && !change.key)
            return line + ": " + change.now->strRep().str() + " members";
        Kiv::Ptr<Kiv::KivType const> type = change.now->valueType();
        return line + ": " + (type ? type->qualifiedName().str() : std::string("?")) + ' ' +
               genericDumpText(*change.now, options);
    }
    default: return line + ": " + (change.now ? genericDumpText(*change.now, options) : std::string("null"));
    }
}

} // namespace Hardware::Sb820
