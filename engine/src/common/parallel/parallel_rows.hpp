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

// The same split on TBB itself, for work that runs in several threads at
// once: OpenCV's loop runs a call made while another thread's is running on
// its caller alone. Each caller keeps working on its own ranges and the
// pool's workers (as many as parallel_threads()) join wherever there is
// work; a thread waiting here takes no unrelated task. `parts` ranges, cut
// evenly.
void parallel_parts_side_by_side(std::size_t count, std::size_t parts,
                                 const std::function<void(std::size_t, std::size_t)>& body);

// Threads the pool may use; 0 restores the default (all logical cores).
// Process-wide: meant for benchmarks and start-up settings.
void set_parallel_threads(int threads);
int parallel_threads();

}  // namespace zv
