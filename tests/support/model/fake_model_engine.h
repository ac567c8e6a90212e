// Test-only: a ModelEngine that logs every call, holds the registry lists the
// test sets, fails loads on request with the engine's tagged texts, and can
// hold loads open until the test lets them finish.
#pragma once

#include "service/model/model_engine.h"
#include "service/native/engine_errors.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>

namespace zv::model_testing {

// Both load calls write a log line and end in finishLoad, which settles the promise at once or,
// while holdLoads is set, queues it for releaseHeld. Settling uses up the next scripted error for
// that id, or else adds the id to loaded. The other overrides return futures that are already
// finished, and the two id-list calls leave no log line. Nothing here is locked, so calls and test
// access belong on one thread.
class FakeModelEngine : public ModelEngine {
 public:
  QStringList log;
  QStringList basic{"face_detection", "face_recognition", "face_quality", "landmark_106", "saliency",
                    "face_parsing",   "face_mesh",        "dinov2_scene", "eye_classifier"};
  QStringList deferred{"ocr",           "chinese_ner",     "live_portrait", "portrait_generator", "skin_seg",
                       "flaw_detection", "flaw_inpainting", "rtmpose",       "fbbr",               "lama_inpaint"};
  QSet<QString> embedded;             // relative paths the bundle holds
  // Each settled load takes one text from the front: with two texts queued for an id, its first
  // two loads fail and the third succeeds.
  QHash<QString, std::deque<QString>> loadFailures;  // model id -> error texts for the next loads
  // Read as each load is called; clearing it later does not finish loads already held.
  bool holdLoads = false;             // loads wait for release()
  // Only shows up as gpu=1 or gpu=0 in the load lines; it does not change whether a load succeeds.
  bool acceleration = true;
  QSet<QString> loaded;               // model ids loaded and not released
  // Written before the outcome is known, so failed and held loads appear too; release and clear
  // leave it alone.
  QHash<QString, QString> loadedPaths;

  QFuture<void> initEmbeddedBundle(const QString& bundlePath) override {
    log << QStringLiteral("bundle ") + bundlePath;
    return QtFuture::makeReadyFuture();
  }
  QFuture<bool> embeddedModelExists(const QString& relativePath) override {
    log << QStringLiteral("exists ") + relativePath;
    return QtFuture::makeReadyFuture(embedded.contains(relativePath));
  }
  QFuture<QStringList> basicModelIds() override { return QtFuture::makeReadyFuture(basic); }
  QFuture<QStringList> deferredModelIds() override { return QtFuture::makeReadyFuture(deferred); }

  QFuture<void> loadModel(const QString& modelId, const QString& path, const QString& relativePath) override {
    log << QStringLiteral("load %1 %2 gpu=%3").arg(modelId, relativePath).arg(acceleration ? 1 : 0);
    loadedPaths.insert(modelId, path);
    return finishLoad(modelId);
  }
  QFuture<void> loadOcr(const OcrModelPaths& p) override {
    log << QStringLiteral("load ocr gpu=%1").arg(acceleration ? 1 : 0);
    ocrPaths = p;
    return finishLoad(QStringLiteral("ocr"));
  }
  QFuture<void> releaseDeferredModel(const QString& modelId) override {
    log << QStringLiteral("release ") + modelId;
    // A load still held is not touched and adds its id when it settles later.
    loaded.remove(modelId);
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> configureOnnxAcceleration(bool enabled) override {
    log << QStringLiteral("accel %1").arg(enabled ? 1 : 0);
    acceleration = enabled;
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> clearBasicModels() override {
    log << QStringLiteral("clear");
    loaded.clear();
    return QtFuture::makeReadyFuture();
  }

  // Finishes every held load, in order.
  void releaseHeld() {
    // Moved out first, because finishing a promise can run continuations that start new loads;
    // those join the emptied queue and wait for the next call.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [id, promise] : held) settle(id, *promise);
  }
  int heldCount() const { return int(held_.size()); }
  QStringList loadsOf(const QString& prefix = QStringLiteral("load ")) const { return log.filter(prefix); }

  OcrModelPaths ocrPaths;

 private:
  QFuture<void> finishLoad(const QString& id) {
    auto promise = std::make_shared<QPromise<void>>();
    // Shared because a QPromise cannot be copied, and kept alive in held_ because destroying an
    // unfinished one cancels its future.
    promise->start();
    QFuture<void> future = promise->future();
    if (holdLoads) {
      held_.push_back({id, promise});
    } else {
      settle(id, *promise);
    }
    return future;
  }

  void settle(const QString& id, QPromise<void>& promise) {
    auto failures = loadFailures.find(id);
    // An id whose queue has run empty counts as having no failure left.
    if (failures != loadFailures.end() && !failures->empty()) {
      const QString text = failures->front();
      failures->pop_front();
      promise.setException(EngineException(text));
    } else {
      // Added before finish(), so a continuation of the load already sees the id.
      loaded.insert(id);
    }
    // Needed after a failure too: setException alone does not mark the future finished.
    promise.finish();
  }

  std::vector<std::pair<QString, std::shared_ptr<QPromise<void>>>> held_;
};

// The engine's tagged texts of a failed load.
inline QString gpuLoadFailure(const QString& modelId) {
  return QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=gpu_ep:model=%1] AI 模型加载失败|detail=DirectML device removed")
      .arg(modelId);
}
inline QString corruptLoadFailure(const QString& modelId) {
  return QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=corrupt_model:model=%1] AI 模型加载失败|detail=bad file")
      .arg(modelId);
}

}  // namespace zv::model_testing
