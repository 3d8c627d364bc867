#include "AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {
int allocationsLeft = 0;   // 0: disarmed
bool hasFailed = false;
} // namespace

namespace Sb820Test {
AllocationFailure::AllocationFailure(int nth) {
    allocationsLeft = nth;
    hasFailed = false;
}
AllocationFailure::~AllocationFailure() { allocationsLeft = 0; }
bool AllocationFailure::failed() const { return hasFailed; }
} // namespace Sb820Test

// The replaceable global allocation functions; the array and nothrow forms
// forward to these.
void* operator new(std::size_t size) {
    if (allocationsLeft > 0 && --allocationsLeft == 0) {
        hasFailed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
