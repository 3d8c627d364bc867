// The observers of the notification figures: each counts its callbacks.
//
// They live in the baselines library, beside the floor and peer notifiers,
// so that every delivery measured calls between shared libraries, which
// the dynamic loader maps next to one another: the library's delivery into
// CountingConfigObserver, the floor into CountingFloorObserver, the peers
// into CountingSlot. (NotificationBench also times the floor calling
// observers that live in the program; on this machine that costs about
// the same.)
#pragma once

#include "BenchExport.h"
#include "FloorNotifier.h"

#include "entities/Sb820Config.h"

#include <cstdint>

namespace bench {

class HWSB820_BENCH_EXPORT CountingConfigObserver : public Hardware::Sb820::Sb820Config::NotifieeConst {
public:
    ~CountingConfigObserver() override;
    void onOpMode() override;
    std::uint64_t calls = 0;
};

class HWSB820_BENCH_EXPORT CountingFloorObserver : public FloorObserver {
public:
    ~CountingFloorObserver() override;
    void onOpMode() override;
    std::uint64_t calls = 0;
};

// A peer's observer: a plain member function bumps the count.
struct HWSB820_BENCH_EXPORT CountingSlot {
    std::uint64_t calls = 0;
    void onOpMode() { ++calls; }
};

} // namespace bench
