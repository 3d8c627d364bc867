// Hardware::Sb820::internal::invariant: the library's internal-consistency
// checks (internal; not installed).
//
// A failed check raises Kiv::InternalException with the condition text, the
// source "HwSb820", the line and the operation's full name. It is an
// exception rather than an abort because a tool's generic request can
// trigger one (a driver hook called against the pin's direction); callers
// check before any register access, so a failure leaves the hardware as it
// was.
//
//   internal::invariant(direction() == output, "direction() == output()", 45,
//                       "virtual void Hardware::Sb820::Sb820GpoImpl::doSet()");
#pragma once

namespace Hardware::Sb820::internal {

[[noreturn]] void invariantFailed(char const* condition, unsigned int line, char const* function);

inline void invariant(bool holds, char const* condition, unsigned int line, char const* function) {
    if (!holds) [[unlikely]]
        invariantFailed(condition, line, function);
}

} // namespace Hardware::Sb820::internal
