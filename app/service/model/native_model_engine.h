// ModelEngine over the loaded engine library.
#pragma once

#include "service/model/model_engine.h"

namespace zv {

// Holds no fields of its own: what is loaded lives in the library, so every user of instance()
// sees the same models, and a release or clear by one takes effect for all.
class NativeModelEngine : public ModelEngine {
 public:
  static NativeModelEngine& instance();

  QFuture<void> initEmbeddedBundle(const QString& bundlePath) override;
  QFuture<bool> embeddedModelExists(const QString& relativePath) override;
  QFuture<QStringList> basicModelIds() override;
  QFuture<QStringList> deferredModelIds() override;
  QFuture<void> loadModel(const QString& modelId, const QString& path, const QString& relativePath) override;
  QFuture<void> loadOcr(const OcrModelPaths& paths) override;
  QFuture<void> releaseDeferredModel(const QString& modelId) override;
  QFuture<void> configureOnnxAcceleration(bool enabled) override;
  QFuture<void> clearBasicModels() override;
};

}  // namespace zv
