// Turns the engine's reports of inferences that failed on the GPU into
// `onnx_gpu_infer_fail` events, draining them at most every 15 s.
#pragma once

#include <QList>
#include <QString>

#include "service/native/system_operations.h"

#include <functional>

namespace zv {


class OnnxInferTelemetry {
 public:
  static constexpr qint64 kMinDrainIntervalMs = 15000;
  static constexpr int kMaxDetailLength = 1500;

  using Drain = std::function<QList<OnnxGpuInferFailReport>()>;
  using Clock = std::function<qint64()>;
  using Track = std::function<void(const OnnxGpuInferFailReport& report, const QString& detail)>;

  // Where the pending reports come from: the engine client once it is
  // loaded; without one nothing is drained.
  void setDrain(Drain drain) { drain_ = std::move(drain); }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Returns how many reports were tracked.
  int flushReports(const Track& track, bool force = false);

 private:
  Drain drain_;
  Clock clock_;
  qint64 last_drain_ms_ = 0;
};

}  // namespace zv
