/*
 * Serves a register window from zero-filled heap memory that it allocates and owns.
 */
#include <Fru/MemoryHamImpl.h>

namespace Fru {

MemoryHamImpl::MemoryHamImpl(Kiv::Name name, std::uint32_t size)
    : HamImpl(std::move(name), nullptr, 0), storage_(new std::uint8_t volatile[size]()) {
    storageIs(storage_.get(), size);
}

MemoryHamImpl::~MemoryHamImpl() = default;

} // namespace Fru
