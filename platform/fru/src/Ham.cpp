#include <Fru/Ham.h>

#include "OffsetHamImpl.h"

namespace Fru {

Ham::Ham(Kiv::Name name, HamType kind, Kiv::Ptr<Ham> base, std::uint32_t offset, std::uint32_t size,
         Kiv::String8 filename)
    : Entity(std::move(name)), kind_(kind), base_(std::move(base)), offset_(offset), size_(size),
      filename_(std::move(filename)) {}

Ham::~Ham() = default;

// Starts above every window's resolvedGeneration_, so a new window resolves.
std::uint64_t Ham::generation_ = 1;

void Ham::hamImplIs(Kiv::Ptr<HamImpl> const& impl) {
    impl_ = impl;
    ++generation_;
}

HamImpl* Ham::resolve() const {
    HamImpl* served = impl_.ptr();
    if (!served && base_) {
        HamImpl* baseImpl = base_->hamImplRaw();
        if (baseImpl != viewTarget_) {
            Kiv::Ptr<HamImpl> view;
            if (baseImpl)
                view = Kiv::Ptr<HamImpl>(new OffsetHamImpl(name(), Kiv::Ptr<HamImpl>(baseImpl), offset_, size_));
            view_ = std::move(view);
            viewTarget_ = baseImpl;
        }
        served = view_.ptr();
    }
    resolved_ = served;
    resolvedGeneration_ = generation_;
    return served;
}

Kiv::String8 Ham::attributeString(Kiv::AttributeId id) const {
    return Kiv::attrNameOr(attrTable, id, [&] { return Entity::attributeString(id); });
}

} // namespace Fru
