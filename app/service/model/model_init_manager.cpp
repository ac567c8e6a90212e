/*
 * Brings the engine's models into memory in two ways: the basic ones at start, and the deferred
 * ones in reference-counted packs. The start opens the bundle, finds which files are missing,
 * downloads them and loads the models, with one more try on the CPU when a GPU load fails. Packs
 * are tracked in three containers: pack_refs_ counts holders, pending_loads_ shares a running load
 * and loaded_packs_ lists what is in memory. They change between suspension points without a lock,
 * so the calls belong on one thread.
 */
#include "service/model/model_init_manager.h"

#include "utils/data_errors.h"
#include "service/model/embedded_model_check.h"
#include "service/model/model_catalogue.h"
#include "service/model/model_id_registry.h"
#include "service/model/model_paths.h"
#include "service/model/native_model_engine.h"
#include "service/native/engine_errors.h"
#include "service/errors/ai_engine_error.h"
#include "utils/exception_text.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>

namespace zv {

namespace {

const QString kModule = QStringLiteral("model_mgr");

void startupLine(const QString& text) { qInfo().noquote() << QStringLiteral("[STARTUP] ") + text; }

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

}  // namespace

ModelInitManager& ModelInitManager::instance() {
  static ModelInitManager manager(NativeModelEngine::instance(), ModelInitHooks::defaults());
  return manager;
}

ModelInitManager::ModelInitManager(ModelEngine& engine, ModelInitHooks hooks)
    : engine_(engine), hooks_(std::move(hooks)) {}

// 5242880 of 20971520 bytes at an overall progress of 0.25 gives "25.0% (5.0 MB / 20.0 MB)"; a
// total below 1 counts as unknown and shows as "?".
QString ModelInitManager::downloadDetailText(const DownloadProgress& p) {
  const QString done = p.downloadedBytes > 0 ? megabytes(p.downloadedBytes) + QStringLiteral(" MB") : QStringLiteral("0 MB");
  const QString total = p.totalBytes < 1 ? QStringLiteral("?") : megabytes(p.totalBytes) + QStringLiteral(" MB");
  const double percent = std::clamp(p.overallProgress() * 100.0, 0.0, 100.0);
  return QString::number(percent, 'f', 1) + QStringLiteral("% (") + done + QStringLiteral(" / ") + total +
         QLatin1Char(')');
}

void ModelInitManager::track(const QString& event, const TrackOptions& options) const {
  if (hooks_.track) hooks_.track(event, kModule, options);
}

QFuture<void> ModelInitManager::prepareAll(OnDownloadProgress onDownloadProgress, OnLoadProgress onLoadProgress,
                                           OnStatus onStatus) {
  // The flag is set only at the end of a full run, so a failed one can be started again; once it
  // is set, no callback is called.
  if (models_ready_) return QtFuture::makeReadyFuture();
  return runPrepareAll(std::move(onDownloadProgress), std::move(onLoadProgress), std::move(onStatus));
}

AsyncTask<void> ModelInitManager::runPrepareAll(OnDownloadProgress onDownloadProgress, OnLoadProgress onLoadProgress,
                                                OnStatus onStatus) {
  if (onStatus) onStatus(QStringLiteral("正在加载内置模型包..."));
  const QString bundle = ModelPaths::getZvaiBinPath();
  startupLine(QStringLiteral("initEmbeddedBundle 开始 path=") + bundle);
  QElapsedTimer watch;
  watch.start();
  // The bundle must be open before collectMissingFiles, which hands the engine over to strike out
  // files the bundle already holds.
  co_await engine_.initEmbeddedBundle(bundle);
  startupLine(QStringLiteral("initEmbeddedBundle 结束 %1ms（细分见 [ZVAI] 日志）").arg(watch.elapsed()));

  watch.restart();
  const ModelFileMap missing = co_await collectMissingFiles();
  startupLine(QStringLiteral("collectMissingFiles %1ms missing=%2").arg(watch.elapsed()).arg(missing.size()));
  if (!missing.isEmpty()) co_await downloadMissing(missing, onDownloadProgress);

  // C++ forbids co_await in a catch block, so the error is kept and the retry runs after it. The
  // retry happens once; its own failure goes to the caller.
  std::exception_ptr failure;
  try {
    co_await loadBasicModels(onLoadProgress);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!shouldRetryOnCpu(failure)) std::rethrow_exception(failure);
    qWarning().noquote() << "[ModelInit] 基础模型在 GPU 上加载失败，改用 CPU 重试:" << exceptionText(failure);
    co_await retryLoadOnCpu(onLoadProgress);
  }
  models_ready_ = true;
}

AsyncTask<ModelFileMap> ModelInitManager::collectMissingFiles() {
  ModelFileMap missing;
  QElapsedTimer watch;
  for (const ModelGroup& group : Models::startupGroups()) {
    watch.start();
    const ModelFileMap found = co_await ModelPaths::checkModelFiles(group.addresses(), group.subFolder);
    startupLine(QStringLiteral("checkModelFiles %1 %2ms missing=%3").arg(group.subFolder).arg(watch.elapsed()).arg(found.size()));
    // Merging by address means a file two groups share is fetched once: 3 and 2 missing with one
    // in common give 4.
    missing.merge(found);
  }
  watch.start();
  const ModelFileMap remaining = co_await subtractEmbeddedSatisfied(missing, engine_);
  startupLine(QStringLiteral("subtractEmbeddedSatisfied %1ms in=%2 out=%3")
                  .arg(watch.elapsed())
                  .arg(missing.size())
                  .arg(remaining.size()));
  co_return remaining;
}

AsyncTask<void> ModelInitManager::downloadMissing(ModelFileMap missing, OnDownloadProgress onDownloadProgress) {
  QElapsedTimer watch;
  watch.start();
  track(QStringLiteral("model_mgr_download_start"), {{}, {}, {}, {}, QJsonObject{{"file_count", int(missing.size())}}});
  if (onDownloadProgress) onDownloadProgress(0.0, QStringLiteral("正在下载模型文件..."));
  int filesLogged = 0;
  const ModelDownloader::OnProgress onProgress = [&onDownloadProgress, &filesLogged](const DownloadProgress& p) {
    const QString detail = downloadDetailText(p);
    if (onDownloadProgress) onDownloadProgress(p.overallProgress(), detail);
    // Several reports can carry the same file count, and a log line is due only when it grows: 0,
    // 0, 1, 1, 2 logs twice.
    if (p.completedFiles > filesLogged) {
      filesLogged = p.completedFiles;
      qInfo().noquote() << QStringLiteral("[ModelInit] 模型下载 %1/%2 %3").arg(p.completedFiles).arg(p.totalFiles).arg(detail);
    }
  };
  std::exception_ptr failure;
  try {
    co_await hooks_.downloader.downloadModels(missing, onProgress);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    startupLine(QStringLiteral("downloadModels %1ms files=%2").arg(watch.elapsed()).arg(missing.size()));
    // The second option tells success (1) or failure (0), the third the milliseconds, the fourth
    // the error text, cut to 200 characters.
    track(QStringLiteral("model_mgr_download_finish"), {{}, 1, watch.elapsed(), {}, {}});
    co_return;
  }
  qWarning().noquote() << "[ModelInit] 模型下载失败:" << exceptionText(failure);
  track(QStringLiteral("model_mgr_download_finish"), {{}, 0, watch.elapsed(), exceptionText(failure).left(200), {}});
  std::rethrow_exception(failure);
}

AsyncTask<void> ModelInitManager::loadBasicModels(OnLoadProgress onLoadProgress) {
  const QStringList ids = co_await engine_.basicModelIds();
  // A mismatch throws before the start event, so it leaves no load events and loads no model. The
  // check also keeps n above zero for the divisions below.
  assertBasicModelIdsKnown(ids);
  assertDeferredModelIdsKnown(co_await engine_.deferredModelIds());

  const int n = int(ids.size());
  QElapsedTimer watch;
  watch.start();
  const QJsonObject countProps{{"model_count", n}};
  std::exception_ptr failure;
  try {
    track(QStringLiteral("model_mgr_load_start"), {{}, {}, {}, {}, countProps});
    for (int i = 0; i < n; ++i) {
      // With nine models the callback gets 0, 1/9, 1/9, 2/9 and so on up to 1, as the end of one
      // load and the start of the next report the same value.
      if (onLoadProgress) onLoadProgress(double(i) / n);
      co_await loadSingleModel(ids[i]);
      if (onLoadProgress) onLoadProgress(double(i + 1) / n);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    track(QStringLiteral("model_mgr_load_finish"), {{}, 1, watch.elapsed(), {}, countProps});
    if (hooks_.flushInferReports) hooks_.flushInferReports(false);
    co_return;
  }
  const qint64 elapsed = watch.elapsed();
  QJsonObject props = countProps;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    if (const std::optional<AiEngineErrorInfo> info = parseAiEngineError(e)) {
      if (!info->modelId.isEmpty()) props.insert(QStringLiteral("model_id"), info->modelId);
      props.insert(QStringLiteral("error_type"), info->errorType);
    }
  } catch (...) {
  }
  track(QStringLiteral("model_mgr_load_finish"), {{}, 0, elapsed, exceptionText(failure).left(200), props});
  if (hooks_.flushInferReports) hooks_.flushInferReports(true);
  std::rethrow_exception(failure);
}

void ModelInitManager::assertBasicModelIdsKnown(const QStringList& ids) const {
  const QStringList& known = ModelIdRegistry::basicIds();
  for (const QString& id : ids) {
    if (!known.contains(id)) throw StateError(QStringLiteral("未知 AI 组件: ") + id);
  }
  if (ids.size() != known.size()) {
    throw StateError(QStringLiteral("引擎注册表的基础模型数量（%1）与应用（%2）不一致").arg(ids.size()).arg(known.size()));
  }
}

void ModelInitManager::assertDeferredModelIdsKnown(const QStringList& ids) const {
  const QStringList& known = ModelIdRegistry::deferredIds();
  for (const QString& id : ids) {
    if (!known.contains(id)) throw StateError(QStringLiteral("未知延后 AI 组件: ") + id);
  }
  if (ids.size() != known.size()) {
    throw StateError(QStringLiteral("引擎注册表的延后模型数量（%1）与应用（%2）不一致").arg(ids.size()).arg(known.size()));
  }
  // Catches what count and membership miss: with ocr listed twice and fbbr absent there are still
  // ten known ids, but the portrait_retouch pack finds fbbr missing.
  for (const FeaturePack& pack : ModelIdRegistry::packs()) {
    for (const QString& id : pack.modelIds) {
      if (!ids.contains(id)) throw StateError(QStringLiteral("功能包 %1 含未知延后模型: %2").arg(pack.name, id));
    }
  }
}

AsyncTask<void> ModelInitManager::loadSingleModel(QString modelId) {
  if (modelId == QLatin1String("ocr")) {
    OcrModelPaths paths;
    paths.classifier = co_await ModelPaths::resolveModelFile(QString::fromLatin1(ModelIdRegistry::kOcrClassifier));
    paths.mobileDetector = co_await ModelPaths::resolveModelFile(QString::fromLatin1(ModelIdRegistry::kOcrMobileDetector));
    paths.mobileRecogniser =
        co_await ModelPaths::resolveModelFile(QString::fromLatin1(ModelIdRegistry::kOcrMobileRecogniser));
    paths.serverDetector = co_await ModelPaths::resolveModelFile(QString::fromLatin1(ModelIdRegistry::kOcrServerDetector));
    paths.serverRecogniser =
        co_await ModelPaths::resolveModelFile(QString::fromLatin1(ModelIdRegistry::kOcrServerRecogniser));
    co_await engine_.loadOcr(paths);
    co_return;
  }
  const std::optional<QString> file = ModelIdRegistry::modelFileOf(modelId);
  if (!file) throw StateError(QStringLiteral("未知 AI 组件: ") + modelId);
  const QString path = co_await ModelPaths::resolveModelFile(*file);
  co_await engine_.loadModel(modelId, path, *file);
}

AsyncTask<void> ModelInitManager::retryLoadOnCpu(OnLoadProgress onLoadProgress) {
  // The order matters: the engine is emptied first so no model stays loaded under the old setting,
  // and acceleration goes off before any load. The choice is stored even if the CPU load then
  // fails.
  co_await resetLoadedState();
  co_await engine_.configureOnnxAcceleration(false);
  if (hooks_.persistAutoCpuFallbackIfUnset) hooks_.persistAutoCpuFallbackIfUnset();
  co_await loadBasicModels(std::move(onLoadProgress));
}

bool ModelInitManager::shouldRetryOnCpu(const std::exception_ptr& error) const {
  try {
    std::rethrow_exception(error);
  } catch (const EngineException& e) {
    const bool gpuPreferred = hooks_.gpuPreferredForLoad ? hooks_.gpuPreferredForLoad() : true;
    return shouldRetryModelLoadOnCpu(e, gpuPreferred);
  } catch (...) {
    return false;
  }
}

QFuture<void> ModelInitManager::resetLoadedState() {
  models_ready_ = false;
  // clearBasicModels empties the deferred models too, so the pack records would name models that
  // are gone. A releasePack that comes later finds nothing to do.
  pack_refs_.clear();
  pending_loads_.clear();
  loaded_packs_.clear();
  return engine_.clearBasicModels();
}

AsyncTask<void> ModelInitManager::loadPackInternal(QStringList modelIds) {
  std::exception_ptr failure;
  try {
    for (const QString& id : modelIds) co_await loadSingleModel(id);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!shouldRetryOnCpu(failure)) std::rethrow_exception(failure);
  qWarning().noquote() << "[ModelInit] 功能包在 GPU 上加载失败，改用 CPU 重新加载:" << exceptionText(failure);
  // Releases the whole pack, also ids the failure kept from being loaded: if the third of six
  // fails, all six are released and then loaded again. Acceleration stays off afterwards, as
  // nothing in this class turns it on again.
  co_await releaseModels(modelIds);
  co_await engine_.configureOnnxAcceleration(false);
  if (hooks_.persistAutoCpuFallbackIfUnset) hooks_.persistAutoCpuFallbackIfUnset();
  for (const QString& id : modelIds) co_await loadSingleModel(id);
}

AsyncTask<void> ModelInitManager::releaseModels(QStringList modelIds) {
  for (const QString& id : modelIds) co_await engine_.releaseDeferredModel(id);
}

// The one load of a pack that everyone waits for; it settles the pack's
// state before it completes, so waiters see the outcome.
AsyncTask<void> ModelInitManager::runPackLoad(QString pack, bool releaseWhenUnreferenced) {
  // The name must be a known pack, since the optional is read unchecked; both callers test it
  // first.
  const QStringList models = ModelIdRegistry::pack(pack)->modelIds;
  std::exception_ptr failure;
  try {
    co_await loadPackInternal(models);
    // Counted after the load, because holders may have left meanwhile; with none left the models
    // are released again and the pack never enters loaded_packs_.
    if (releaseWhenUnreferenced && pack_refs_.value(pack, 0) < 1) {
      co_await releaseModels(models);
    } else {
      loaded_packs_.insert(pack);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Removed on failure too, so the next call starts a new load instead of awaiting the failed one.
  pending_loads_.remove(pack);
  if (failure) std::rethrow_exception(failure);
}

void ModelInitManager::dropPackRef(const QString& pack) {
  const int count = pack_refs_.value(pack, 0);
  if (count <= 1) {
    pack_refs_.remove(pack);
  } else {
    pack_refs_.insert(pack, count - 1);
  }
}

QFuture<void> ModelInitManager::ensurePack(const QString& pack) {
  // self and pack are parameters, not captures: a capture would live in the temporary lambda and
  // be gone once the coroutine resumes, while parameters are kept in its frame. The two methods
  // below do likewise.
  return [](ModelInitManager* self, QString pack) -> AsyncTask<void> {
    if (!ModelIdRegistry::pack(pack)) throw StateError(QStringLiteral("未知功能包: ") + pack);
    // Counted before the load starts, or runPackLoad could see no holder and release the models.
    self->pack_refs_.insert(pack, self->pack_refs_.value(pack, 0) + 1);
    QFuture<void> load;
    if (self->pending_loads_.contains(pack)) {
      load = self->pending_loads_.value(pack);
    } else if (self->loaded_packs_.contains(pack)) {
      co_return;
    } else {
      load = self->runPackLoad(pack, true);
      // A load may finish before it returns here, and its own remove from pending_loads_ has then
      // run already; inserting it now would leave a stale entry behind.
      if (!load.isFinished()) self->pending_loads_.insert(pack, load);
    }
    std::exception_ptr failure;
    try {
      co_await load;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A failed call keeps no reference, so its caller must not pair it with releasePack, which
      // would take another holder's.
      self->dropPackRef(pack);
      std::rethrow_exception(failure);
    }
  }(this, pack);
}

QFuture<void> ModelInitManager::releasePack(const QString& pack) {
  return [](ModelInitManager* self, QString pack) -> AsyncTask<void> {
    const std::optional<FeaturePack> known = ModelIdRegistry::pack(pack);
    if (!known) co_return;
    const int count = self->pack_refs_.value(pack, 0);
    if (count - 1 > 0) {
      self->pack_refs_.insert(pack, count - 1);
      co_return;
    }
    // Dropped before the wait, so a load started by ensurePack sees zero holders and releases the
    // models itself.
    self->pack_refs_.remove(pack);
    if (self->pending_loads_.contains(pack)) {
      try {
        co_await self->pending_loads_.value(pack);
      } catch (...) {
        // The holder of that load reports its failure.
      }
    }
    // remove is true only if the pack was listed, so models already released by runPackLoad are
    // not released twice; after a load started by waitPackReady the release happens here.
    if (self->loaded_packs_.remove(pack)) co_await self->releaseModels(known->modelIds);
  }(this, pack);
}

QFuture<void> ModelInitManager::waitPackReady(const QString& pack) {
  return [](ModelInitManager* self, QString pack) -> AsyncTask<void> {
    if (!ModelIdRegistry::pack(pack)) throw StateError(QStringLiteral("未知功能包: ") + pack);
    if (self->loaded_packs_.contains(pack)) co_return;
    if (!self->pending_loads_.contains(pack)) {
      // Takes no reference and passes false, so the pack stays loaded without a holder until a
      // releasePack.
      QFuture<void> load = self->runPackLoad(pack, false);
      if (!load.isFinished()) self->pending_loads_.insert(pack, load);
      co_await load;
      co_return;
    }
    co_await self->pending_loads_.value(pack);
    // A joined load can succeed and still leave nothing: if its last holder left meanwhile,
    // runPackLoad released the models. A load that fails throws at the await instead.
    if (self->loaded_packs_.contains(pack)) co_return;
    throw StateError(QStringLiteral("功能包加载失败: ") + pack);
  }(this, pack);
}

}  // namespace zv
