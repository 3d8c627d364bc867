// Symbol visibility of the FRU hardware-access library. The library is built
// with hidden visibility; every class and function other libraries use is
// marked FRU_EXPORT (classes too, so that dynamic_cast and exceptions work
// across shared libraries).
#pragma once

#define FRU_EXPORT __attribute__((visibility("default")))
