/*
 * Two notifiers with the same logic over differently locked signals: a changed mode is stored
 * first, then the slots are called before opModeIs returns.
 */
#include "Signals2Notifier.h"

namespace bench {

Signals2Notifier::Signals2Notifier() = default;
Signals2Notifier::~Signals2Notifier() = default;

// The lambda captures slot by reference, so slot must outlive its connection.
void Signals2Notifier::connect(CountingSlot& slot) { changed.connect([&slot] { slot.onOpMode(); }); }

void Signals2Notifier::opModeIs(Hardware::Sb820::OperationalMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    changed();
}

Signals2UnlockedNotifier::Signals2UnlockedNotifier() = default;
Signals2UnlockedNotifier::~Signals2UnlockedNotifier() = default;

void Signals2UnlockedNotifier::connect(CountingSlot& slot) { changed.connect([&slot] { slot.onOpMode(); }); }

void Signals2UnlockedNotifier::opModeIs(Hardware::Sb820::OperationalMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    changed();
}

} // namespace bench
