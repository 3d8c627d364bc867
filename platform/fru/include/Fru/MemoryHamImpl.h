// Fru::MemoryHamImpl: register bytes held in memory, zero at creation. The
// window of a simulated chip in tests and demos.
//
// Owns its bytes; their address never changes, so views of this window may
// reach them directly for as long as they hold the implementation.
#pragma once

#include <Fru/Export.h>
#include <Fru/HamImpl.h>

#include <Kiv/String8.h>

#include <cstdint>
#include <memory>

namespace Fru {

class FRU_EXPORT MemoryHamImpl : public HamImpl {
public:
    // size bytes, all 0; an empty window refuses every access.
    MemoryHamImpl(Kiv::Name name, std::uint32_t size);
    ~MemoryHamImpl() override;

private:
    std::unique_ptr<std::uint8_t volatile[]> storage_;
};

} // namespace Fru
