#pragma once

#include <cstddef>

#include "common/parallel/parallel_rows.hpp"

namespace zv::color_grading {

// f(i) for every pixel index on the engine's pool, in chunks large enough
// to be worth a task.
template <typename F>
void for_each_index(std::size_t n, F&& f) {
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) f(i);
  }, 16384);
}

}  // namespace zv::color_grading
