#pragma once

#include "common/sanitizers.hpp"

// ZV_AVX2_CLONES before a function builds it for AVX2 beside the baseline,
// one of the two picked when the library loads (an IFUNC resolver).
// ThreadSanitizer instruments that resolver, which then calls its runtime
// before the loader has bound it and crashes the process at start: a
// ThreadSanitizer build keeps the baseline alone.
#if ZV_THREAD_SANITIZER
#define ZV_AVX2_CLONES
#else
#define ZV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
