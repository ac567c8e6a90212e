// Wall time of one call, for benchmarks that time several sides in one
// iteration and keep their own sums.
#pragma once

#include <chrono>

namespace zv::bench {

// Milliseconds [fn] takes on the steady clock.
template <typename F>
double elapsed_ms(F&& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace zv::bench
