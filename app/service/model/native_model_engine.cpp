/*
 * Passes each call on to the engine library's free function of the same purpose and returns its
 * future unchanged. The leading :: is needed: inside loadModel, for example, the plain name would
 * find the member itself and call it without end.
 */
#include "service/model/native_model_engine.h"

#include "service/model/model_bundle_key.h"
#include "service/native/system_operations.h"

namespace zv {

NativeModelEngine& NativeModelEngine::instance() {
  static NativeModelEngine engine;
  return engine;
}

QFuture<void> NativeModelEngine::initEmbeddedBundle(const QString& bundlePath) {
  // The key is added here, so callers know only the path.
  return ::initEmbeddedBundle(bundlePath, modelBundleKey());
}

QFuture<bool> NativeModelEngine::embeddedModelExists(const QString& relativePath) {
  return ::embeddedModelExists(relativePath);
}

QFuture<QStringList> NativeModelEngine::basicModelIds() { return ::getBasicModelIds(); }

QFuture<QStringList> NativeModelEngine::deferredModelIds() { return ::getDeferredModelIds(); }

QFuture<void> NativeModelEngine::loadModel(const QString& modelId, const QString& path, const QString& relativePath) {
  return ::loadModel(modelId, path, relativePath);
}

QFuture<void> NativeModelEngine::loadOcr(const OcrModelPaths& p) {
  // Five strings passed by position: a swapped pair would still compile, so the order must match
  // the free function's.
  return ::loadOcr(p.classifier, p.mobileDetector, p.mobileRecogniser, p.serverDetector, p.serverRecogniser);
}

QFuture<void> NativeModelEngine::releaseDeferredModel(const QString& modelId) {
  return ::releaseDeferredModel(modelId);
}

QFuture<void> NativeModelEngine::configureOnnxAcceleration(bool enabled) {
  return ::configureOnnxAcceleration(enabled);
}

QFuture<void> NativeModelEngine::clearBasicModels() { return ::clearBasicModels(); }

}  // namespace zv
