/*
 * Records one attribute change of an entity and renders it as a line of text. genericChange finds
 * the attribute through the entity's generic interface and reads its present value, so the record
 * shows the state at the time of the call, not the value before the change. changeText then works
 * from that record alone, telling the cases apart by kind, key, value and failure.
 */
#include "reflection/GenericChange.h"

#include "reflection/GenericDump.h"

#include <Kiv/Exception.h>
#include <Kiv/KivAttr.h>
#include <Kiv/KivType.h>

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
    // Without a descriptor the entity itself supplies the attribute's text, and neither kind nor
    // value is filled in.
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
            // With a key the member itself is read; without one only the number of members is
            // asked for.
            change.now = key ? gi->attributeOp({attribute, Op::read}, change.key, nullptr)
                             : gi->attributeOp({attribute, Op::count}, nullptr, nullptr);
            break;
        default: change.now = gi->attributeOp({attribute, Op::read}, nullptr, nullptr); break;
        }
    } catch (Kiv::Exception const& e) {
        // With a key, failure stays unset and the null value is what changeText later shows as
        // removed. Exceptions of other types pass to the caller.
        change.now = nullptr;
        // A member that cannot be read under its key is not there.
        if (!key) change.failure = e.what();
    }
    return change;
}

std::string changeText(GenericChange const& change) {
    GenericDumpOptions const noIds{false, false};
    // The name may come from a peer: escaped, so that a change is one line.
    std::string line = Kiv::printableText(change.entity.view()).str() + ' ' + change.attribute.str();
    if (change.key) line += '[' + change.key->strRep().str() + ']';
    // Tested before the kind, because a failed read also leaves the value null and would otherwise
    // print as "?" or "null".
    if (change.failure) return line + ": !" + *change.failure;
    switch (change.kind) {
    case GenericAttributeKind::none:
    case GenericAttributeKind::operation: return line + " changed";
    case GenericAttributeKind::collection:
        if (!change.key) return line + ": " + (change.now ? change.now->strRep().str() : std::string("?")) + " members";
        // For a key whose text is 3, the line ends in "[3]: removed"; a member that was read
        // leaves the switch and is printed below like a plain value.
        if (!change.now) return line + ": removed";
        break;
    default: break;
    }
    return line + ": " + (change.now ? genericText(*change.now, noIds) : std::string("null"));
}

} // namespace Hardware::Sb820
