/*
 * Clears the upper halves of the 256-bit registers and reads whether they are in use; on
 * processors without AVX the clearing does nothing and the reading answers false. Each processor
 * feature is asked once and kept in a function-local static.
 */
#include "common/system/vector_state.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zv::system {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The attribute allows this one AVX instruction in a build without AVX; it faults on a processor
// lacking AVX, so check cpu_has_avx() first.
__attribute__((target("avx"))) void zero_upper_halves() { _mm256_zeroupper(); }

bool cpu_has_avx() {
  static const bool yes = __builtin_cpu_supports("avx");
  return yes;
}

// XGETBV with ECX = 1 reads which state components are in use.
bool cpu_tells_state_in_use() {
  static const bool yes = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(0xD, 1, &a, &b, &c, &d) && (a & (1u << 2)) != 0;
  }();
  return yes;
}

}  // namespace

bool cpu_has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

void clear_upper_vector_state() {
  if (cpu_has_avx()) zero_upper_halves();
}

bool upper_vector_state_in_use() {
  // Both checks come before xgetbv, which faults with ECX = 1 where it is not supported.
  if (!cpu_has_avx() || !cpu_tells_state_in_use()) return false;
  unsigned lo = 0, hi = 0;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & (1u << 2)) != 0;  // the AVX component: the upper halves
}

#else

void clear_upper_vector_state() {}
bool upper_vector_state_in_use() { return false; }
bool cpu_has_avx2() { return false; }

#endif

}  // namespace zv::system
