// Fru::WindowFaultGuard: keeps a mapped window whose file shrinks under it
// from killing the process (internal; used by FileHamImpl).
//
// A process-wide SIGBUS handler, installed with the first registration,
// knows the address ranges of the live file mappings. For a fault inside
// one it maps anonymous memory over that whole mapping, so the access
// completes without touching the file and no later stray access reaches it,
// marks the registration lost and moves HamImpl's fault epoch, which the
// access looks at right after. Every other SIGBUS (outside the ranges, or
// sent by a process) goes to the action that was in place when the guard was
// installed: its handler (SA_SIGINFO or plain), or the default action.
//
// Cost: registering is a walk of the registration list (slots are reused,
// never freed); an access pays nothing here. The handler reads lock-free
// atomics only and calls mmap, sigaction and raise.
//
// WARNING: a SIGBUS handler installed after the first file window must pass
// the signals it does not handle on to the action it replaced, or a
// truncated window file kills the process again.
#pragma once

#include <Fru/HamImpl.h>

#include <cstddef>

namespace Fru {

// One guarded mapping, as the guard keeps it.
struct GuardedMapping;

class WindowFaultGuard {
public:

    // Guards the mapping of length bytes at begin (page-aligned) until
    // mappingGone; installs the handler on first use.
    static GuardedMapping* mappingIs(void* begin, std::size_t length);
    // Stops guarding it; call before the mapping is removed.
    static void mappingGone(GuardedMapping* registration);
    // Whether a fault has taken the mapping's bytes away.
    static bool mappingLost(GuardedMapping const* registration);
    // Tells every window that a fault took bytes away (the handler's last step).
    static void faultEpochMoved() { HamImpl::faultEpoch_.fetch_add(1, std::memory_order_relaxed); }
};

} // namespace Fru
