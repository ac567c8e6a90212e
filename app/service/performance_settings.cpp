/*
 * Keeps the GPU choice in storage in step with what the engine does: the stored preference goes
 * out before models load, the engine's answer comes back afterwards, and both automatic writes
 * happen only while no choice is stored.
 */
#include "service/performance_settings.h"

#include "service/native/system_operations.h"
#include "storage/app_storage.h"
#include "storage/storage_keys.h"

#include <QCoreApplication>

namespace zv {

bool PerformanceSettings::lastOnnxGpuActive = true;

namespace {
const QString kKey = QString::fromLatin1(storage_keys::kGpuAccelerationEnabled);
}

std::optional<bool> PerformanceSettings::readGpuEnabled() { return appStorage().readBool(kKey); }

void PerformanceSettings::write(bool enabled) { appStorage().write(kKey, enabled); }

void PerformanceSettings::persistAutoCpuFallbackIfUnset() {
  if (isUnset()) write(false);
}

QFuture<void> PerformanceSettings::applyForModelLoad() { return configureOnnxAcceleration(gpuPrefForLoad()); }

QFuture<void> PerformanceSettings::syncAfterModelLoad() {
  // The storage lives on the event loop, so the answer is handled there.
  return onnxGpuAccelerationActive().then(QCoreApplication::instance(), [](bool active) {
    // Updated even when a choice is stored; only the write below depends on isUnset().
    lastOnnxGpuActive = active;
    if (isUnset()) write(active);
  });
}

}  // namespace zv
