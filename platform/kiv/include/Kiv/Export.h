// Symbol visibility of the Kiv framework library. The library is built with
// hidden visibility; what other libraries call is marked KIV_EXPORT.
#pragma once

#define KIV_EXPORT __attribute__((visibility("default")))
