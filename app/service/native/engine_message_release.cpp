#include "engine_message_release.h"

#include <QCoreApplication>
#include <QThread>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// A fixed ring, so queueing allocates nothing on the interface thread: an
// allocation there could wait on the same locks.
class EngineMessageReleaser {
 public:
  static EngineMessageReleaser& instance() {
    // Never destroyed: messages may still be given back while the process exits.
    static auto* releaser = new EngineMessageReleaser();
    return *releaser;
  }

  // False when the ring is full; the caller releases itself then. Wakes the
  // thread only when it sleeps after a quiet second: a wake is a system
  // call, and while messages come the thread looks often enough by itself.
  bool queue(ZvMessageRelease release, void* holder) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (count_ == ring_.size()) return false;
      ring_[(head_ + count_) % ring_.size()] = {release, holder};
      ++count_;
      wake = sleeping_;
    }
    if (wake) ready_.notify_one();
    return true;
  }

 private:
  EngineMessageReleaser() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    int quietTurns = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (count_ > 0) {
        const std::pair<ZvMessageRelease, void*> next = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        lock.unlock();
        next.first(nullptr, next.second);
        lock.lock();
        quietTurns = 0;
      } else if (quietTurns >= 100) {
        sleeping_ = true;
        ready_.wait(lock, [this] { return count_ > 0; });
        sleeping_ = false;
        quietTurns = 0;
      } else {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock.lock();
        ++quietTurns;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  bool sleeping_ = false;
  std::array<std::pair<ZvMessageRelease, void*>, 4096> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

void releaseEngineMessage(ZvMessageRelease release, void* holder) {
  if (release == nullptr) return;
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread() && EngineMessageReleaser::instance().queue(release, holder)) return;
  release(nullptr, holder);
}
