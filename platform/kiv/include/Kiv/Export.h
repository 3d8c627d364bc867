// Symbol visibility of the Kiv framework library, and where its load-time
// code goes. The library is built with hidden visibility; what other
// libraries call is marked KIV_EXPORT.
#pragma once

#define KIV_EXPORT __attribute__((visibility("default")))

// Code that runs once while types are described at load time (a
// descriptor's making, a registration): placed beside the static
// initialisers, so that loading a library faults in a few pages of its code
// instead of one in every part of it. Only for functions that are neither
// inline nor templates of outside linkage (those go where the linker puts
// their other copies).
#define KIV_LOAD_TIME __attribute__((section(".text.startup.kiv")))
