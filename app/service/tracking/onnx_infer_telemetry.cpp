#include "service/tracking/onnx_infer_telemetry.h"

#include <QDateTime>

namespace zv {

int OnnxInferTelemetry::flushReports(const Track& track, bool force) {
  const qint64 now = clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
  if (!force && now - last_drain_ms_ < kMinDrainIntervalMs) return 0;
  last_drain_ms_ = now;
  if (!drain_) return 0;
  const QList<OnnxGpuInferFailReport> reports = drain_();
  for (const OnnxGpuInferFailReport& r : reports) track(r, r.errorDetail.left(kMaxDetailLength));
  return static_cast<int>(reports.size());
}

}  // namespace zv
