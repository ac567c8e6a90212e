#include "eye_detection_service.h"

#include "service/model/async_task.h"
#include "service/model/model_paths.h"
#include "system_operations.h"

bool EyeDetectionService::loaded_ = false;
std::optional<QFuture<void>> EyeDetectionService::pending_;

namespace {

zv::AsyncTask<void> resolveAndLoad() {
  const QString file = QString::fromLatin1(EyeDetectionService::kModelFile);
  const QString path = co_await zv::ModelPaths::resolveModelFile(file);
  co_await loadModel(QString::fromLatin1(EyeDetectionService::kModelId), path, file);
}

}  // namespace

QFuture<void> EyeDetectionService::loadModelInternal() { return resolveAndLoad(); }

QFuture<void> EyeDetectionService::ensureModelLoaded() {
  if (loaded_) return QtFuture::makeReadyFuture();
  if (pending_) return *pending_;
  auto settle = [](QFuture<void> load) -> zv::AsyncTask<void> {
    try {
      co_await load;
    } catch (...) {
      pending_.reset();
      throw;
    }
    pending_.reset();
    loaded_ = true;
  };
  QFuture<void> tracked = settle(loadModelInternal());
  // A load that was already over has settled above; only a running one is shared.
  if (!tracked.isFinished()) pending_ = tracked;
  return tracked;
}

void EyeDetectionService::resetForTesting() {
  loaded_ = false;
  pending_.reset();
}
