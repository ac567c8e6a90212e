// Turns the engine's reports of inferences that failed on the GPU into
// `onnx_gpu_infer_fail` events, draining them at most every 15 s unless
// forced.
#pragma once

#include "service/native/system_operations.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace zv {

class OnnxInferTelemetry {
 public:
  static constexpr qint64 kMinDrainIntervalMs = 15000;
  static constexpr int kMaxDetailLength = 1500;

  using Reports = QList<OnnxGpuInferFailReport>;
  using Drain = std::function<QFuture<Reports>()>;
  using Clock = std::function<qint64()>;
  // Receives the `event_props` of one report.
  using Track = std::function<void(const QJsonObject& props)>;

  // Drains the engine through its wrapper while the engine library is
  // loaded; before that there is nothing to drain.
  OnnxInferTelemetry();

  void setDrain(Drain drain) { drain_ = std::move(drain); }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Takes the pending reports (unless the last drain is less than 15 s ago
  // and `force` is off) and tracks each. Completes with how many were
  // tracked; never fails: a failed drain is logged and counts none.
  QFuture<int> flushReports(Track track, bool force = false);

  // {model_id, ep, phase, error_detail}; the detail is cut to its first 1500
  // characters and left out when empty.
  static QJsonObject eventProps(const OnnxGpuInferFailReport& report);

 private:
  Drain drain_;
  Clock clock_;
  qint64 last_drain_ms_ = 0;
};

}  // namespace zv
