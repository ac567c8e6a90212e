#include "service/tracking/onnx_infer_telemetry.h"

#include "service/native/engine_lib.h"
#include "utils/exception_text.h"
#include "utils/future_chain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPromise>

#include <memory>

namespace zv {

namespace {

QFuture<OnnxInferTelemetry::Reports> drainEngine() {
  if (!EngineLib::instance().isBound()) return QtFuture::makeReadyFuture(OnnxInferTelemetry::Reports{});
  return drainOnnxGpuInferFailReports();
}

}  // namespace

OnnxInferTelemetry::OnnxInferTelemetry() : drain_(&drainEngine) {}

QJsonObject OnnxInferTelemetry::eventProps(const OnnxGpuInferFailReport& report) {
  QJsonObject props{{"model_id", report.modelId}, {"ep", report.ep}, {"phase", report.phase}};
  if (!report.errorDetail.isEmpty()) props.insert(QStringLiteral("error_detail"), report.errorDetail.left(kMaxDetailLength));
  return props;
}

QFuture<int> OnnxInferTelemetry::flushReports(Track track, bool force) {
  const qint64 now = clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
  if (!force && now - last_drain_ms_ < kMinDrainIntervalMs) return QtFuture::makeReadyFuture(0);
  last_drain_ms_ = now;
  QFuture<Reports> pending;
  try {
    pending = drain_ ? drain_() : QtFuture::makeReadyFuture(Reports{});
  } catch (...) {
    qDebug().noquote() << "[Tracking] GPU report drain failed:" << exceptionText(std::current_exception(), QStringLiteral("unknown error"));
    return QtFuture::makeReadyFuture(0);
  }
  auto done = std::make_shared<QPromise<int>>();
  done->start();
  whenFinished(
      QCoreApplication::instance(), pending,
      [done, track = std::move(track)](const Reports& reports) {
        for (const OnnxGpuInferFailReport& r : reports) {
          try {
            track(eventProps(r));
          } catch (const std::exception& e) {
            qDebug().noquote() << "[Tracking] GPU report not recorded:" << e.what();
          }
        }
        done->addResult(static_cast<int>(reports.size()));
        done->finish();
      },
      [done](std::exception_ptr error) {
        qDebug().noquote() << "[Tracking] GPU report drain failed:" << exceptionText(error, QStringLiteral("unknown error"));
        done->addResult(0);
        done->finish();
      });
  return done->future();
}

}  // namespace zv
