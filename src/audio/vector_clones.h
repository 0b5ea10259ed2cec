#pragma once

// Marks a function of hot sample loops to be built twice on x86-64, for AVX2 and for any x86-64
// CPU, the loader picking the one the machine runs: twice the samples to a vector instruction,
// with the same results (no fused multiply-adds). GCC only, and not in the sanitizers' builds:
// the loader picks before their runtimes are up, and the clang builds here are the sanitizers'
// and fuzzers' anyway, which time nothing.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) &&          \
    !defined(__SANITIZE_ADDRESS__)
#define QUILLON_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUILLON_VECTOR_CLONES
#endif
