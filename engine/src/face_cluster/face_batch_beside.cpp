#include "face_cluster/face_batch_beside.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The side threads: each takes the next photo until none is left or the
// run is stopped. Joined by its destructor, so no path leaves one running.
class BesideLine {
 public:
  BesideLine(size_t n, const BesideWork& work) : n_(n), work_(work) {}
  ~BesideLine() { join(); }
  BesideLine(const BesideLine&) = delete;
  BesideLine& operator=(const BesideLine&) = delete;

  void start() {
    started_ = ended_ = Clock::now();
    widen(std::max(1u, work_.threads));
  }
  // Up to `threads` side threads in all, while photos are left.
  void widen(unsigned threads) {
    while (threads_.size() < threads && !stop_ && next_ < n_) {
      try {
        threads_.emplace_back([this] { take_photos(); });
      } catch (const std::system_error&) {
        break;  // fewer threads than asked; none at all runs inline in join()
      }
    }
  }
  void stop() { stop_ = true; }
  // Waits for the side threads; with none started, does their work here.
  void join() {
    if (threads_.empty() && !stop_ && !joined_) take_photos();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    joined_ = true;
  }
  // From the start to the last side thread's end.
  double seconds() const {
    const std::lock_guard guard(lock_);
    return std::chrono::duration<double>(ended_ - started_).count();
  }
  size_t done() const { return done_; }
  std::string error() const {
    const std::lock_guard guard(lock_);
    return error_;
  }

 private:
  void take_photos() {
    for (size_t i; !stop_ && (i = next_.fetch_add(1)) < n_;) {
      try {
        work_.beside(i);
        ++done_;
      } catch (...) {
        const std::string text = system::panic_payload_text(std::current_exception());
        log::error(kServiceTarget, "并行任务异常: " + text);
        const std::lock_guard guard(lock_);
        if (error_.empty()) error_ = text;
        stop_ = true;
      }
    }
    const std::lock_guard guard(lock_);
    ended_ = std::max(ended_, Clock::now());
  }

  const size_t n_;
  const BesideWork& work_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> next_{0}, done_{0};
  std::atomic<bool> stop_{false};
  Clock::time_point started_ = Clock::now(), ended_ = started_;
  bool joined_ = false;
  mutable std::mutex lock_;
  std::string error_;
};

}  // namespace

BesideRun run_face_batch_beside(const std::vector<std::string>& paths, double similarity_threshold,
                                bool keep_largest_face, const bridge::ProgressSink<bridge::ClusterProgress>& sink,
                                FaceBatchOptions options, const BesideWork& work) {
  BesideRun run;
  if (work.lent) options.on_decoded = work.lent;
  BesideLine side(work.beside ? paths.size() : 0, work);
  side.start();
  const auto t0 = Clock::now();
  try {
    run.batch = run_face_batch(paths, similarity_threshold, keep_largest_face, sink, options);
  } catch (...) {
    run.batch = make_error("分片处理异常: " + system::panic_payload_text(std::current_exception()));
  }
  run.batch_seconds = seconds_since(t0);
  // A cancelled or failed batch ends the day's work on these photos.
  if (!run.batch || !run.batch->success) side.stop();
  else side.widen(work.threads_after_batch);
  side.join();
  run.beside_seconds = side.seconds();
  run.beside_done = side.done();
  run.beside_error = side.error();
  return run;
}

}  // namespace zv::face_cluster::service
