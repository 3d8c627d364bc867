// TestSupport::AllocationFailure: makes the n-th allocation from now through
// the global operator new throw std::bad_alloc (the nothrow forms return
// null), for as long as the object lives. One at a time; every thread's
// allocations count towards n. Needs HwSb820::TestAllocations, like
// AllocationCounter (AllocationCounter.h).
//
// Failing the first, second, ... allocation of an operation in turn, until
// one run needs no failure, proves that no allocation failure leaves a
// half-done change:
//
//   for (int nth = 1;; ++nth) {
//       TestSupport::AllocationFailure fail(nth);
//       try { gpo->doMakeImpl(); } catch (std::bad_alloc const&) { checkUnchanged(); continue; }
//       ASSERT_FALSE(fail.failed());
//       break;
//   }
#pragma once

namespace TestSupport {

class AllocationFailure {
public:
    explicit AllocationFailure(int nth);
    AllocationFailure(AllocationFailure const&) = delete;
    AllocationFailure& operator=(AllocationFailure const&) = delete;
    ~AllocationFailure();
    // True once the armed allocation has failed.
    bool failed() const;
};

} // namespace TestSupport
