#pragma once

#include <cstddef>
#include <functional>

namespace zv {

// Splits [0, count) into contiguous ranges and runs body(begin, end) on the
// engine's one data-parallel pool (OpenCV's, shared with the image
// conversions). Ranges never overlap, so a body that writes only its own
// rows needs no lock; results must not depend on how the range is cut.
// Small counts (below min_per_task items per task) run on the caller.
// Called from inside another parallel body it runs serially.
void parallel_rows(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                   std::size_t min_per_task = 1);

// Threads the pool may use; 0 restores the default (all logical cores).
// Process-wide: meant for benchmarks and start-up settings.
void set_parallel_threads(int threads);
int parallel_threads();

}  // namespace zv
