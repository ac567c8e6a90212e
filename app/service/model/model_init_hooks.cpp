/*
 * Builds the hooks that connect model initialisation to the process-wide tracking service and the
 * stored GPU setting, looking both up at each call, and leaves the downloader default-constructed.
 */
#include "service/model/model_init_hooks.h"

#include "storage/storage_values.h"

#include <QDebug>

namespace zv {

ModelInitHooks ModelInitHooks::defaults() {
  ModelInitHooks hooks;
  hooks.track = [](const QString& event, const QString& module, const TrackOptions& options) {
    // A usage event that cannot be recorded must not stop a model load, so the error ends here as
    // a warning.
    try {
      TrackingService::instance().track(event, module, options);
    } catch (const std::exception& e) {
      qWarning().noquote() << "[ModelInit] 事件未记录" << event << e.what();
    }
  };
  hooks.flushInferReports = [](bool force) { TrackingService::instance().flushGpuReports(force); };
  hooks.gpuPreferredForLoad = [] { return storage_values::gpuAccelerationEnabled().value_or(true); };
  hooks.persistAutoCpuFallbackIfUnset = [] {
    if (!storage_values::gpuAccelerationEnabled().has_value()) storage_values::writeGpuAccelerationEnabled(false);
  };
  return hooks;
}

}  // namespace zv
