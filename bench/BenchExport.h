// Visibility of the baselines library (libhwsb820-bench-baselines.so); the
// project builds with hidden visibility by default.
#pragma once

#define HWSB820_BENCH_EXPORT __attribute__((visibility("default")))
