#include "WindowFaultGuard.h"

#include <Fru/HamImpl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <signal.h>
#include <sys/mman.h>

namespace Fru {

// A slot is claimed by a registration and released by
// its end; slots stay on the list for the life of the process, so the
// handler can walk it at any moment.
struct GuardedMapping {
    std::atomic<std::uintptr_t> begin{0};   // 0 while the slot is free
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
    std::atomic<bool> claimed{true};
    GuardedMapping* next = nullptr;
};

namespace {

std::atomic<GuardedMapping*> registrations{nullptr};
struct sigaction previousAction {};

// Hands a SIGBUS that is not a guarded window's on to the action that was
// in place before the guard.
void passOn(int signal, siginfo_t* info, void* context) {
    void (*handler)(int) = previousAction.sa_handler;   // shares its storage with sa_sigaction
    if (handler != SIG_DFL && handler != SIG_IGN) {
        if (previousAction.sa_flags & SA_SIGINFO) previousAction.sa_sigaction(signal, info, context);
        else handler(signal);
        return;
    }
    bool const fault = info && info->si_code > 0;
    if (handler == SIG_IGN && !fault) return;   // a fault cannot be ignored: returning repeats it
    // Pending until this handler returns, then the default action ends the
    // process as if the guard had never been there.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void onSigbus(int signal, siginfo_t* info, void* context) {
    if (info && info->si_code > 0) {   // raised by the kernel for a fault, not sent
        auto const address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (auto* r = registrations.load(std::memory_order_acquire); r; r = r->next) {
            std::uintptr_t const begin = r->begin.load(std::memory_order_acquire);
            std::uintptr_t const end = r->end.load(std::memory_order_relaxed);
            if (begin == 0 || address < begin || address >= end) continue;
            int const savedErrno = errno;
            void* p = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            errno = savedErrno;
            if (p == MAP_FAILED) break;   // cannot stand in for it: the fault is not ours to hide
            r->lost.store(true, std::memory_order_relaxed);
            WindowFaultGuard::faultEpochMoved();
            return;
        }
    }
    passOn(signal, info, context);
}

void install() {
    struct sigaction action {};
    action.sa_sigaction = onSigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

} // namespace

GuardedMapping* WindowFaultGuard::mappingIs(void* begin, std::size_t length) {
    static std::once_flag installed;
    std::call_once(installed, install);

    GuardedMapping* slot = nullptr;
    for (auto* r = registrations.load(std::memory_order_acquire); r && !slot; r = r->next) {
        bool free = false;
        if (r->claimed.compare_exchange_strong(free, true, std::memory_order_acquire)) slot = r;
    }
    if (!slot) {
        slot = new GuardedMapping;
        slot->next = registrations.load(std::memory_order_relaxed);
        while (!registrations.compare_exchange_weak(slot->next, slot, std::memory_order_release,
                                                    std::memory_order_relaxed)) {
        }
    }
    auto const first = reinterpret_cast<std::uintptr_t>(begin);
    slot->lost.store(false, std::memory_order_relaxed);
    slot->end.store(first + length, std::memory_order_relaxed);
    slot->begin.store(first, std::memory_order_release);   // the handler looks at begin first
    return slot;
}

void WindowFaultGuard::mappingGone(GuardedMapping* registration) {
    registration->begin.store(0, std::memory_order_release);
    registration->end.store(0, std::memory_order_relaxed);
    registration->claimed.store(false, std::memory_order_release);
}

bool WindowFaultGuard::mappingLost(GuardedMapping const* registration) {
    return registration->lost.load(std::memory_order_relaxed);
}

} // namespace Fru
