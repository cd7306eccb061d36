// Marks a loop function to be compiled twice, for AVX2 and for any x86-64, the
// version chosen when the program is loaded.
#pragma once

// The choice is made by an ifunc resolver while the program is relocated, before
// ThreadSanitizer's runtime is ready for the resolver's instrumentation: one
// plain version under it.
#if defined(__SANITIZE_THREAD__) || !defined(__x86_64__)
#define SONDREL_VECTOR_CLONES
#else
#define SONDREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
