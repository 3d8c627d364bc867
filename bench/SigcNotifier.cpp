/*
 * Passes a mode change on to connected slots; setting the current mode again returns before
 * anything is emitted.
 */
#include "SigcNotifier.h"

namespace bench {

SigcNotifier::SigcNotifier() = default;
SigcNotifier::~SigcNotifier() = default;

void SigcNotifier::connect(CountingSlot& slot) { changed.connect(sigc::mem_fun(slot, &CountingSlot::onOpMode)); }

void SigcNotifier::opModeIs(Hardware::Sb820::OperationalMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    changed.emit();
}

} // namespace bench
