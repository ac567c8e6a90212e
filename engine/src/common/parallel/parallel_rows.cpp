#include "common/parallel/parallel_rows.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/sanitizers.hpp"

namespace zv {

#if ZV_THREAD_SANITIZER
namespace {

// ThreadSanitizer cannot see how TBB's and OpenCV's pools (not
// instrumented) hand work to their threads, and reports every hand-over as
// a race: its build runs the same parts on threads of their own, whose
// start and join it sees, so that what it reports is the parts' own races.
// Called inside a part, the parts run on the caller, as OpenCV's do.
thread_local bool in_part = false;

void run_parts_on_threads(std::size_t parts, std::size_t threads, const std::function<void(std::size_t)>& part) {
  if (in_part) {
    for (std::size_t p = 0; p < parts; ++p) part(p);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    in_part = true;
    for (std::size_t p; (p = next.fetch_add(1)) < parts;) part(p);
    in_part = false;
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < std::min(threads, parts); ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
}

}  // namespace
#endif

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
#if ZV_THREAD_SANITIZER
  run_parts_on_threads(tasks, threads, [&](std::size_t t) { body(count * t / tasks, count * (t + 1) / tasks); });
#else
  cv::parallel_for_(cv::Range(0, int(tasks)), [&](const cv::Range& r) {
    body(count * std::size_t(r.start) / tasks, count * std::size_t(r.end) / tasks);
  });
#endif
}

#if !ZV_THREAD_SANITIZER
namespace {

// TBB's workers capped at the pool's size, which follows OpenCV's.
void side_by_side_limit(int threads) {
  static std::mutex lock;
  static int size = 0;
  static std::unique_ptr<oneapi::tbb::global_control> limit;
  const std::lock_guard guard(lock);
  if (size == threads) return;
  limit.reset();
  limit = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism,
                                                        std::size_t(threads));
  size = threads;
}

}  // namespace
#endif

void parallel_parts_side_by_side(std::size_t count, std::size_t parts,
                                 const std::function<void(std::size_t, std::size_t)>& body) {
  if (count == 0) return;
  const int threads = std::max(1, cv::getNumThreads());
  parts = std::clamp<std::size_t>(parts, 1, count);
  if (threads == 1 || parts == 1) {
    body(0, count);
    return;
  }
  const auto part = [&](std::size_t p) { body(count * p / parts, count * (p + 1) / parts); };
#if ZV_THREAD_SANITIZER
  run_parts_on_threads(parts, std::size_t(threads), part);
#else
  side_by_side_limit(threads);
  // Isolated: a waiting thread never picks up a task of an outer loop that
  // may hold a lock this caller holds.
  oneapi::tbb::this_task_arena::isolate([&] { oneapi::tbb::parallel_for(std::size_t(0), parts, part); });
#endif
}

void set_parallel_threads(int threads) {
  cv::setNumThreads(threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency())));
}

int parallel_threads() { return cv::getNumThreads(); }

}  // namespace zv
