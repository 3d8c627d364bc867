// Hardware::Sb820::Sb820Config::GenericIf_: the generic interface of a
// configuration, and its adapter.
//
// Requests: ham (258) and fanController (262) are children (read, create
// from arguments, delete); gpo (259), ledBlock (260) and tempSensor (261)
// are keyed collections (member, count, modification counter, contains,
// create, delete, and iteration); opMode (263) and configReady (264) are
// settable. Every other id goes to Kiv::GenericIfEntity. The adapter
// forwards isNondestructing, ham, the three collections (keyed by the
// member's key), fanController, opMode and configReady.
//
// Ownership: the interface holds the configuration; see GenericIfSupport.h.
// Iteration records own a heap iterator of the collection's map (the
// map's constant iterator) until attributeIterator_iterDel.
//
//   Kiv::Ptr<Kiv::GenericIf> gi = Sb820Config::GenericIf_::make(cfg.ptr(), false);
//   gi->attributeOp({Sb820Config::AttrId::gpo, Kiv::GenericIf::AttributeOp::count}, nullptr, nullptr);   // 3
#pragma once

#include "entities/Sb820Config.h"
#include "reflection/internal/GenericIfSupport.h"

namespace Hardware::Sb820 {

class Sb820Config::GenericIf_ final : public internal::EntityGenericIf<Sb820Config::GenericIf_, Sb820Config> {
public:
    class GenericIf_Adapter_;
    using Base = internal::EntityGenericIf<Sb820Config::GenericIf_, Sb820Config>;

    static Kiv::Ptr<Kiv::GenericIf> make(Sb820Config* config, bool isConst);
    // A new configuration from the List_ (name); not constant.
    static Kiv::Ptr<Kiv::GenericIf> fromArguments(Kiv::GenericIf const* arguments);

    Kiv::AttributeId attributeId(Kiv::String8 const& name) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeOp(AttributeOp op, Kiv::Ptr<Kiv::GenericIf const> const& key,
                                         Kiv::Ptr<Kiv::GenericIf> const& value) override;

    AttributeIteratorConst attributeIteratorConst(Kiv::AttributeId id) const override;
    AttributeIteratorConst attributeIteratorKeyConst(Kiv::AttributeId id,
                                                     Kiv::Ptr<Kiv::GenericIf const> const& key) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeIterator_iterObj(AttributeIteratorConst& it) override;
    Kiv::Ptr<Kiv::GenericIf const> attributeIterator_iterObj(AttributeIteratorConst const& it) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeIterator_iterInc(AttributeIteratorConst& it) const override;
    Kiv::Ptr<Kiv::GenericIf const> attributeIterator_iterKey(AttributeIteratorConst const& it) const override;
    void* attributeIterator_iterClone(AttributeIteratorConst const& it) const override;
    bool attributeIterator_nonNull(AttributeIteratorConst const& it) const override;
    Kiv::Ptr<Kiv::GenericIf> attributeIterator_iterDel(AttributeIteratorConst& it) const override;

    // ---- forwarding
    static constexpr internal::Forwarded forwarded[] = {
        {AttrId::isNondestructing, false}, {AttrId::ham, false},          {AttrId::gpo, true},
        {AttrId::ledBlock, true},          {AttrId::tempSensor, true},    {AttrId::fanController, false},
        {AttrId::opMode, false},           {AttrId::configReady, false},
    };
    std::uint8_t* pendingOf(Kiv::AttributeId id);
    void forwardStoredKey(Kiv::AttributeId id);

private:
    friend Base;
    using Base::Base;
};

// The adapter's per-collection state: the last changed key and the count
// of changes left pending.
class Sb820Config::GenericIf_::GenericIf_Adapter_ final
    : public internal::GenericIfAdapter<Sb820Config::GenericIf_, Sb820Config::Notifiee> {
public:
    using GenericIfAdapter::GenericIfAdapter;

    void onIsNondestructing() override;
    void onHam() override;
    void onGpo(Kiv::Name const& name) override;
    void onGpo() override;
    void onLedBlock(Kiv::Name const& name) override;
    void onLedBlock() override;
    void onTempSensor(Sb820TempInput input) override;
    void onTempSensor() override;
    void onFanController() override;
    void onOpMode() override;
    void onConfigReady() override;

    Kiv::Name lastGpo;
    std::uint8_t gpoPending = 0;
    Kiv::Name lastLedBlock;
    std::uint8_t ledBlockPending = 0;
    Sb820TempInput lastTempSensor{};
    std::uint8_t tempSensorPending = 0;
};

} // namespace Hardware::Sb820
