#include "common/parallel/parallel_rows.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <thread>

namespace zv {

void parallel_rows(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                   std::size_t min_per_task) {
  if (count == 0) return;
  const std::size_t threads = std::size_t(std::max(1, cv::getNumThreads()));
  // A few tasks per thread keep the pool balanced when rows cost unevenly.
  std::size_t tasks = std::min(count / std::max<std::size_t>(min_per_task, 1), threads * 4);
  if (tasks <= 1 || threads <= 1) {
    body(0, count);
    return;
  }
  cv::parallel_for_(cv::Range(0, int(tasks)), [&](const cv::Range& r) {
    body(count * std::size_t(r.start) / tasks, count * std::size_t(r.end) / tasks);
  });
}

void set_parallel_threads(int threads) {
  cv::setNumThreads(threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency())));
}

int parallel_threads() { return cv::getNumThreads(); }

}  // namespace zv
