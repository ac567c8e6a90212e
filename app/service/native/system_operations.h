#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Engine operations that set the engine up and manage its models. Each
// throws EngineStateError at once while the engine is not bound; fallible
// ones fail their future with EngineException carrying the engine's text
// (for loads, the AI_ENGINE_MODEL_LOAD_FAILED text the callers classify).

struct OnnxGpuInferFailReport {
  QString modelId;
  QString ep;
  QString phase;
  QString errorDetail;
};

QFuture<void> clearBasicModels();
QFuture<void> configureOnnxAcceleration(bool enabled);
QFuture<QVector<OnnxGpuInferFailReport>> drainOnnxGpuInferFailReports();
QFuture<bool> embeddedModelExists(const QString& entryName);
QFuture<QStringList> getBasicModelIds();
QFuture<QStringList> getDeferredModelIds();
// Succeeds also when the bundle cannot be opened: the engine logs that and
// goes on without a bundle, so the models load from their files.
QFuture<void> initEmbeddedBundle(const QString& bundlePath, const QString& key);
QFuture<QString> initSystem();
QFuture<QStringList> listSystemFontFamilies();
QFuture<void> loadModel(const QString& modelId, const QString& modelPath, const QString& entryName);
// The five resolved model files; sent in the engine's order (server
// detector, mobile detector, classifier, server recogniser, mobile
// recogniser) with the five fixed bundle entry names.
QFuture<void> loadOcr(const QString& classifierPath, const QString& mobileDetectorPath,
                      const QString& mobileRecogniserPath, const QString& serverDetectorPath,
                      const QString& serverRecogniserPath);
QFuture<std::optional<QByteArray>> loadSystemFontBytes(const QString& family, quint32 weight);
QFuture<bool> onnxGpuAccelerationActive();
QFuture<void> releaseDeferredModel(const QString& modelId);
QFuture<void> trimMemory();
QFuture<void> warmupPortraitMatting();
