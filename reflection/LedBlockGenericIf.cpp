/*
 * Lets generic callers create a LedBlock from an argument list, read its attributes by id and hear
 * of changes to it. Creation goes through ledBlockFactory and ends in make, which binds the new
 * interface to the block. Reads go through attributeOp, with ids it does not handle left to
 * Kiv::GenericIfEntity. Changes arrive at the adapter, which forwards them under the attribute's
 * id.
 */
#include "reflection/internal/LedBlockGenericIf.h"
#include "reflection/internal/LedBlockType.h"

namespace Hardware::Sb820 {

using namespace internal;
using GI = LedBlock::GenericIf_;

Ptr<GenericIf> GI::make(LedBlock* entity, bool isConst) {
    if (!entity) return nullptr;
    return bound(new GI(entity, isConst), entity);
}

// All four arguments are fetched and the list is ended before the factory runs, so an exception
// from any of them leaves no block made. The names match the constructor parameters registered for
// LedBlock. The new block's interface is not const.
Ptr<GenericIf> GI::fromArguments(GenericIf const* arguments) {
    Arguments args(arguments, "LedBlock");
    Kiv::Name name = args.value<Kiv::Name>("name", Kiv::Builtin<Kiv::Name>::_fwkType());
    unsigned int red = args.value<unsigned int>("redOffset", Kiv::Builtin<unsigned int>::_fwkType());
    unsigned int green = args.value<unsigned int>("greenOffset", Kiv::Builtin<unsigned int>::_fwkType());
    auto ledConfig = args.ref<Hardware::Led::LedConfig>("ledConfig", Hardware::Led::LedConfig::_fwkType());
    args.end();
    return make(Kiv::validPtr(ledBlockFactory(name, red, green, ledConfig)).ptr(), false);
}

AttributeId GI::attributeId(String8 const& name) const {
    if (Kiv::KivAttr* a = LedBlock::_fwkType()->attrTable()->attr(name)) return a->id();
    return Kiv::GenericIfEntity::attributeId(name);
}

Ptr<GenericIf> GI::attributeOp(AttributeOp op, Ptr<GenericIf const> const& key, Ptr<GenericIf> const& value) {
    refuseIfConstAndModifying(op.opId);
    LedBlock* b = object();
    bool const k = isConst();
    switch (op.attrId) {
    case AttrId::redOffset: return readOnly(op, key.ptr(), "redOffset", [&] { return recycledU32(b->redOffset()); });
    case AttrId::greenOffset:
        return readOnly(op, key.ptr(), "greenOffset", [&] { return recycledU32(b->greenOffset()); });
    case AttrId::ledConfig:
        // The constness is handed on, so a const interface to the block yields a const one to its
        // ledConfig. The two offsets are plain numbers and do not need it.
        return readOnly(op, key.ptr(), "ledConfig", [&] { return KivType::genericIf(b->ledConfig().ptr(), k); });
    default: return Kiv::GenericIfEntity::attributeOp(op, key, value);
    }
}

// The attributes handled above are single values without a key, so there is no pending state to
// point at and no stored key to forward, whatever the id.
std::uint8_t* GI::pendingOf(AttributeId) { return nullptr; }
void GI::forwardStoredKey(AttributeId) {}

void GI::GenericIf_Adapter_::onIsNondestructing() {
    // The adapter may have no interface to report to; the notification is then dropped.
    if (GI* gi = genericIf()) gi->forward(AttrId::isNondestructing);
}
void GI::GenericIf_Adapter_::onLedConfig() {
    if (GI* gi = genericIf()) gi->forward(AttrId::ledConfig);
}

Ptr<GenericIf> LedBlock::_Type::genericIf_(Kiv::PtrInterface* object, bool isConst) const {
    return genericIfOf<GI, LedBlock>(object, isConst);
}
// The constness flag is ignored: an interface made from arguments is always modifiable.
Ptr<GenericIf> LedBlock::_Type::genericIf(GenericIf const* arguments, bool) const { return GI::fromArguments(arguments); }
Ptr<GenericIf> LedBlock::_Type::genericIfFromText(String8 const& text, bool isConst) const {
    return genericIfOfText<LedBlock>(text, isConst);
}

} // namespace Hardware::Sb820
