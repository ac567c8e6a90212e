// Uploads the queue in batches: every flush interval, at once when the queue
// reaches a batch, and after a rejection again in 2, 4, 8 and 16 s. Pauses
// after five failures in a row until a flush or a new process.
#pragma once

#include "service/tracking/local_queue.h"
#include "service/tracking/sampling_config.h"

#include <QFuture>
#include <QTimer>

#include <functional>
#include <memory>

namespace zv {

class UploadWorker {
 public:
  static constexpr int kPauseAfterFailures = 5;
  // Runs `action` after `delayMs`; tests replace it to see the delays.
  using Scheduler = std::function<void(int delayMs, std::function<void()> action)>;
  using BaseUrl = std::function<QString()>;

  UploadWorker(std::shared_ptr<LocalQueue> queue, std::shared_ptr<SamplingConfig> config, BaseUrl baseUrl);
  ~UploadWorker();

  void start();
  void stop();
  QFuture<void> uploadBatch();
  QFuture<void> flushAll();
  void resetFailures() { state_->failures = 0; }

  int failureCount() const { return state_->failures; }
  bool isUploading() const { return state_->uploading; }
  bool isTimerActive() const { return timer_.isActive(); }
  int timerIntervalMs() const { return timer_.interval(); }
  void setScheduler(Scheduler scheduler) { state_->scheduler = std::move(scheduler); }

 private:
  struct State {
    std::shared_ptr<LocalQueue> queue;
    std::shared_ptr<SamplingConfig> config;
    BaseUrl baseUrl;
    Scheduler scheduler;
    bool uploading = false;
    int failures = 0;
  };
  static QFuture<void> upload(const std::shared_ptr<State>& state);
  static QFuture<void> onUploadFail(const std::shared_ptr<State>& state, const QList<qint64>& ids);
  static void flushStep(const std::shared_ptr<State>& state, const std::shared_ptr<QPromise<void>>& done);

  // Shared with the continuations, which may outlive the worker.
  std::shared_ptr<State> state_;
  QTimer timer_;
};

}  // namespace zv
