#pragma once

// How many model runs a module made and how long they took, for the
// benchmarks that weigh a pipeline without its network.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zv {

struct ModelRunFigures {
  uint64_t runs = 0;
  uint64_t nanoseconds = 0;
};

class ModelRunTally {
 public:
  // Times `run()` and returns what it returns.
  template <typename Run>
  auto timed(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    auto out = run();
    runs_.fetch_add(1, std::memory_order_relaxed);
    ns_.fetch_add(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                               .count()),
                  std::memory_order_relaxed);
    return out;
  }
  ModelRunFigures read() const { return {runs_.load(), ns_.load()}; }

 private:
  std::atomic<uint64_t> runs_{0};
  std::atomic<uint64_t> ns_{0};
};

}  // namespace zv
