/*
 * Takes an event through sampling and enrichment during the call, then through a serial chain that
 * stores it and starts an upload once a full batch is waiting. Each event's step first asks for
 * the engine's failure reports, which come back in through `track` as events of their own. `init`
 * has to run first, since `track` and both flushes do nothing without it.
 */
#include "service/tracking/tracking_service.h"

#include "service/tracking/crash_reporter.h"
#include "service/tracking/tracking_api.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFuture>

namespace zv {

TrackingService& TrackingService::instance() {
  static TrackingService service;
  return service;
}

QFuture<void> TrackingService::init(std::shared_ptr<QueueDatabase> db, BaseUrl baseUrl) {
  if (initialised_) return QtFuture::makeReadyFuture();
  base_url_ = std::move(baseUrl);
  enricher_.init();
  queue_ = std::make_shared<LocalQueue>(std::move(db));
  worker_ = std::make_unique<UploadWorker>(queue_, config_, base_url_);
  // Set only after the queue and worker exist, because `track` and `flush` test this flag alone
  // before using them.
  initialised_ = true;
  worker_->start();

  CrashReporter::instance().setSink([](const QString& event, const QString& module, const QVariantMap& props) {
    // `track` can throw when the storage is not open; the catch keeps that out of the crash
    // reporter.
    try {
      TrackingService::instance().track(event, module, {{}, {}, {}, {}, QJsonObject::fromVariantMap(props)});
    } catch (const std::exception& e) {
      qDebug().noquote() << "[Tracking] crash event not recorded:" << e.what();
    }
  });

  // The configuration request uses the values of two enrichments.
  const QString appVersion = enricher_.enrich({}).value(QStringLiteral("app_version")).toString();
  const QString platform = enricher_.enrich({}).value(QStringLiteral("platform")).toString();
  UploadWorker* worker = worker_.get();
  std::shared_ptr<SamplingConfig> config = config_;
  config_fetch_ = TrackingConfigService(base_url_())
                      .fetch(appVersion, platform)
                      .then(QCoreApplication::instance(),
                            [config, worker, this](const std::optional<TrackingRemoteConfig>& remote) {
                              // A reset while the request was under way may have destroyed that
                              // worker, so the pointers are compared before it is used.
                              if (!remote || worker_.get() != worker) return;
                              config->updateFromRemote(remote->data, remote->ruleOrder);
                              // The restart makes the timer take up the new interval, such as 45 s
                              // in place of 30.
                              worker->stop();
                              worker->start();
                            })
                      .onFailed([](const std::exception& e) {
                        qDebug().noquote() << "[Tracking] fetch config error:" << e.what();
                      });
  return QtFuture::makeReadyFuture();
}

void TrackingService::track(const QString& eventName, const QString& moduleCode, const TrackOptions& options) {
  if (!initialised_) return;
  // Sampling comes before enrichment, so a dropped event uses up no sequence number.
  if (!config_->shouldSample(eventName)) return;
  QJsonObject event{{"event_name", eventName}, {"module_code", moduleCode}};
  if (!options.taskId.isUndefined()) event.insert(QStringLiteral("task_id"), options.taskId);
  if (options.result) event.insert(QStringLiteral("result"), *options.result);
  if (options.durationMs) event.insert(QStringLiteral("duration_ms"), *options.durationMs);
  if (options.errorMsg) event.insert(QStringLiteral("error_msg"), *options.errorMsg);
  if (options.eventProps) event.insert(QStringLiteral("event_props"), *options.eventProps);
  const QJsonObject enriched = enricher_.enrich(event);
  // The enriched event is copied into the step, so its values are those of the call even if
  // earlier steps hold it up.
  pending_->append([this, enriched] {
    const QString eventId = enriched.value(QStringLiteral("event_id")).toString();
    std::shared_ptr<LocalQueue> queue = queue_;
    UploadWorker* worker = worker_.get();
    std::shared_ptr<SamplingConfig> config = config_;
    return flushGpuReports(false)
        .then(QCoreApplication::instance(), [queue, eventId, enriched] { return queue->enqueue(eventId, enriched); })
        .unwrap()
        .then(QCoreApplication::instance(), [queue] { return queue->count(); })
        .unwrap()
        .then(QCoreApplication::instance(),
              [worker, config, this](int rows) {
                // At a batch size of 3 the third row starts an upload, which the chain waits for
                // before its next step.
                if (rows >= config->batchSize && worker_.get() == worker) return worker->uploadBatch();
                return QtFuture::makeReadyFuture();
              })
        .unwrap()
        .onFailed([](const std::exception& e) { qDebug().noquote() << "[Tracking] enqueue error:" << e.what(); });
  });
}

QFuture<void> TrackingService::flushGpuReports(bool force) {
  if (!initialised_) return QtFuture::makeReadyFuture();
  return telemetry_
      .flushReports(
          [this](const QJsonObject& props) {
            // Appends to the chain, possibly from inside a running step; the new step's own
            // unforced drain falls within the 15 s pause, so this does not go round in circles.
            track(QStringLiteral("onnx_gpu_infer_fail"), QStringLiteral("app"), {{}, {}, {}, {}, props});
          },
          force)
      .then([](int) {});
}

QFuture<void> TrackingService::flush() {
  if (!initialised_) return QtFuture::makeReadyFuture();
  UploadWorker* worker = worker_.get();
  // The drain ends first, so the events it adds are in the chain before `whenIdle` places its
  // marker.
  return flushGpuReports(true)
      .then(QCoreApplication::instance(), [this] { return pending_->whenIdle(); })
      .unwrap()
      .then(QCoreApplication::instance(), [worker] { return worker->flushAll(); })
      .unwrap();
}

void TrackingService::resetForTesting() {
  initialised_ = false;
  worker_.reset();
  queue_.reset();
  // A new object, not a cleared one: callbacks from before the reset keep the old configuration.
  config_ = std::make_shared<SamplingConfig>();
  enricher_ = EventEnricher();
  telemetry_ = OnnxInferTelemetry();
  pending_ = std::make_unique<SerialChain>();
  CrashReporter::instance().setSink({});
}

}  // namespace zv
