// What model provisioning asks of the engine: the embedded bundle, the
// engine's lists of model ids, loading and releasing models and the GPU
// switch. The application's engine client implements it; tests pass fakes.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

namespace zv {

// The five resolved OCR files.
struct OcrModelPaths {
  QString classifier;
  QString mobileDetector;
  QString mobileRecogniser;
  QString serverDetector;
  QString serverRecogniser;
};

class ModelEngine {
 public:
  virtual ~ModelEngine() = default;

  // Opening an open bundle again does nothing.
  virtual QFuture<void> initEmbeddedBundle(const QString& bundlePath) = 0;
  virtual QFuture<bool> embeddedModelExists(const QString& relativePath) = 0;
  virtual QFuture<QStringList> basicModelIds() = 0;
  virtual QFuture<QStringList> deferredModelIds() = 0;
  // The engine takes the bundle's entry for `relativePath` when it holds
  // one, else the file at `path`. Load failures are EngineExceptions.
  virtual QFuture<void> loadModel(const QString& modelId, const QString& path, const QString& relativePath) = 0;
  virtual QFuture<void> loadOcr(const OcrModelPaths& paths) = 0;
  virtual QFuture<void> releaseDeferredModel(const QString& modelId) = 0;
  virtual QFuture<void> configureOnnxAcceleration(bool enabled) = 0;
  // Empties the engine's basic and deferred models.
  virtual QFuture<void> clearBasicModels() = 0;
};

}  // namespace zv
