// The process-wide usage tracking: `track` samples, enriches and queues an
// event; the worker uploads the queue in batches; `flush` empties it before
// the process ends.
#pragma once

#include "service/tracking/event_enricher.h"
#include "service/tracking/local_queue.h"
#include "service/tracking/onnx_infer_telemetry.h"
#include "service/tracking/sampling_config.h"
#include "service/tracking/serial_chain.h"
#include "service/tracking/upload_worker.h"

#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

struct TrackOptions {
  QJsonValue taskId;  // undefined: not given
  std::optional<int> result;
  std::optional<qint64> durationMs;
  std::optional<QString> errorMsg;
  std::optional<QJsonObject> eventProps;
};

class TrackingService {
 public:
  using BaseUrl = std::function<QString()>;

  static TrackingService& instance();

  // Once per process: the queue's database and the backend address. Starts
  // the enricher, the worker and the configuration fetch (not awaited), and
  // sends crash reports here from now on.
  QFuture<void> init(std::shared_ptr<QueueDatabase> db, BaseUrl baseUrl);
  bool isInitialised() const { return initialised_; }

  // Records an event; returns at once. Dropped before `init` or by sampling.
  // Throws StorageNotOpenError when the storage is not open.
  void track(const QString& eventName, const QString& moduleCode, const TrackOptions& options = {});
  // Forced GPU-report drain, then every queued step, then the whole queue.
  QFuture<void> flush();
  // Drains the engine's GPU-failure reports into `onnx_gpu_infer_fail`
  // events (at most every 15 s unless forced). Before `init` it leaves them
  // queued in the engine, where a later drain finds them. Never fails.
  QFuture<void> flushGpuReports(bool force);

  SamplingConfig& sampling() { return *config_; }
  UploadWorker* worker() { return worker_.get(); }
  LocalQueue* queue() { return queue_.get(); }
  OnnxInferTelemetry& onnxTelemetry() { return telemetry_; }
  const EventEnricher& enricher() const { return enricher_; }
  // The step that fetches the tracking configuration, for tests to await.
  QFuture<void> configFetch() const { return config_fetch_; }

  // Completes once every step queued so far ran (tests).
  QFuture<void> flushPendingForTesting() { return pending_->whenIdle(); }
  // Back to the state before `init` (tests).
  void resetForTesting();

 private:
  TrackingService() = default;
  void enqueueStep(const QJsonObject& event);

  bool initialised_ = false;
  EventEnricher enricher_;
  std::shared_ptr<SamplingConfig> config_ = std::make_shared<SamplingConfig>();
  std::shared_ptr<LocalQueue> queue_;
  std::unique_ptr<UploadWorker> worker_;
  OnnxInferTelemetry telemetry_;
  std::unique_ptr<SerialChain> pending_ = std::make_unique<SerialChain>();
  BaseUrl base_url_;
  QFuture<void> config_fetch_;
};

}  // namespace zv
