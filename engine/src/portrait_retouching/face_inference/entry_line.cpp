/*
 * Hands numbered jobs from push through one queue, guarded by mu_, to worker threads and, if
 * asked, to the thread that calls finish. The job runs outside the lock, so pushes and other jobs
 * go on beside it. The first exception is kept in fault_, empties the queue and turns later pushes
 * away, until finish takes it out and rethrows it. Pushes must come before finish, which closes
 * the queue for good.
 */
#include "portrait_retouching/face_inference/entry_line.hpp"

#include <system_error>
#include <utility>

namespace zv::face_inference {

EntryLine::EntryLine(std::size_t threads, std::function<void(std::size_t)> job, bool finisher_helps)
    : job_(std::move(job)), finisher_helps_(finisher_helps) {
  for (std::size_t k = 0; k < threads; ++k) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the jobs run on the threads there are, or in push
    }
  }
}

EntryLine::~EntryLine() {
  {
    const std::lock_guard lock(mu_);
    queue_.clear();  // left by a fault elsewhere: the jobs are not wanted
  }
  close_and_join();
}

void EntryLine::push(std::size_t index) {
  if (threads_.empty()) {
    {
      const std::lock_guard lock(mu_);
      if (fault_) return;
    }
    try {
      job_(index);
    } catch (...) {
      const std::lock_guard lock(mu_);
      if (!fault_) fault_ = std::current_exception();
    }
    return;
  }
  {
    const std::lock_guard lock(mu_);
    if (fault_ || closed_) return;
    queue_.push_back(index);
  }
  wake_.notify_one();
}

void EntryLine::finish() {
  if (finisher_helps_)
    while (run_one_queued()) {
    }
  // Joining comes before fault_ is read, since a job still running may yet throw.
  close_and_join();
  std::exception_ptr fault;
  {
    const std::lock_guard lock(mu_);
    fault = std::exchange(fault_, nullptr);
  }
  if (fault) std::rethrow_exception(fault);
}

void EntryLine::work() {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      // Empty here means closed, so queued jobs are drained before a thread ends. If another
      // thread takes the job between this check and the pop, run_one_queued returns false and the
      // loop waits again.
      if (queue_.empty()) return;
    }
    (void)run_one_queued();
  }
}

bool EntryLine::run_one_queued() {
  std::size_t index = 0;
  {
    const std::lock_guard lock(mu_);
    if (queue_.empty()) return false;
    index = queue_.front();
    queue_.pop_front();
  }
  try {
    job_(index);
  } catch (...) {
    const std::lock_guard lock(mu_);
    if (!fault_) fault_ = std::current_exception();
    queue_.clear();
  }
  return true;
}

void EntryLine::close_and_join() {
  {
    const std::lock_guard lock(mu_);
    closed_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

}  // namespace zv::face_inference
