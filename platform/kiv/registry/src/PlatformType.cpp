/*
 * Builds a KivType from a table row: flags and size first, then attributes, and registration by
 * name last, so the registry is given a type that is already filled in.
 */
#include <Kiv/PlatformType.h>

namespace Kiv {

KIV_LOAD_TIME KivType* platformTypeIs(PlatformTypeDef const& def, std::uint32_t size) {
    auto* type = new KivType(def.shortName, def.scope, def.base, 0);
    type->isNondestructingIs(true);
    type->sizeIs(size);
    switch (def.kind) {
    case TypeKind::plain: break;
    case TypeKind::value: type->isValueIs(true); break;
    case TypeKind::enumeration:
        type->isValueIs(true);
        type->isEnumTypeIs(true);
        break;
    case TypeKind::entity: type->isEntityIs(true); break;
    }
    // Counted after the switch, since an enumeration has gained its "value" attribute there. An
    // enumeration without a base and with 2 rows reserves 1 + 0 + 2 = 3.
    std::size_t const attributes =
        type->attributes().size() + (def.base ? def.base->attributes().size() : 0) + def.attributes.size();
    if (attributes != 0) type->attrTable()->attrsReserve(attributes);
    if (def.base) {
        def.base->derivedTypeQEnq(type);
        // Inherited attributes are copied with this type as the new owner, ahead of its own rows.
        for (Ptr<KivAttr> const& inherited : def.base->attributes())
            type->attributeQEnq(Ptr<KivAttr>(new KivAttr(*inherited, type)));
    }
    for (AttrDef const& row : def.attributes)
        type->attributeQEnq(Ptr<KivAttr>(new KivAttr(type, row.name, row.type, attrFlagsOf(row.kind),
                                                     attrIntrospectionOf(row.kind), row.id)));
    if (def.kind == TypeKind::enumeration) type->valAttrIs(type->attribute("value"));
    KivType::typeNodeIs(type, def.qualifiedName);
    return type;
}

} // namespace Kiv
