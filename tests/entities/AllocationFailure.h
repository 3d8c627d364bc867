// AllocationFailure: makes the n-th allocation from now (through the global
// operator new, which this test program replaces) throw std::bad_alloc, for
// as long as the object lives. One at a time.
//
//   {
//       AllocationFailure fail(1);
//       EXPECT_THROW(config->gpoIs(...), std::bad_alloc);   // the child's own allocation fails
//   }
#pragma once

namespace Sb820Test {

class AllocationFailure {
public:
    explicit AllocationFailure(int nth);
    AllocationFailure(AllocationFailure const&) = delete;
    AllocationFailure& operator=(AllocationFailure const&) = delete;
    ~AllocationFailure();
    // True once the armed allocation has failed.
    bool failed() const;
};

} // namespace Sb820Test
