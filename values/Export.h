// Symbol visibility of libHwSb820: hidden unless marked HWSB820_EXPORT.
#pragma once

#define HWSB820_EXPORT __attribute__((visibility("default")))
