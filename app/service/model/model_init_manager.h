// Prepares the engine's models: at start the embedded bundle is opened, the
// files that are neither installed, downloaded nor embedded are downloaded
// with progress, and the nine basic models load (once more on the CPU when
// the failure points at the GPU). Feature packs of deferred models load on
// demand and are released in the engine when the last holder lets go.
// Everything runs on the event loop; one load per pack at a time.
#pragma once

#include "service/model/async_task.h"
#include "service/model/download_progress.h"
#include "service/model/model_engine.h"
#include "service/model/model_file_map.h"
#include "service/model/model_init_hooks.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

namespace zv {

class ModelInitManager {
 public:
  using OnDownloadProgress = std::function<void(double fraction, const QString& detail)>;
  using OnLoadProgress = std::function<void(double fraction)>;
  using OnStatus = std::function<void(const QString& text)>;

  // Over the loaded engine library and the process-wide services.
  static ModelInitManager& instance();
  ModelInitManager(ModelEngine& engine, ModelInitHooks hooks);

  // Returns at once (no callback) once prepared. Bundle, check and download
  // errors fail it unchanged; so do load errors after the CPU retry.
  QFuture<void> prepareAll(OnDownloadProgress onDownloadProgress, OnLoadProgress onLoadProgress,
                           OnStatus onStatus);
  // Forgets every model and pack, then empties the engine's models.
  QFuture<void> resetLoadedState();
  // Takes one reference and returns once the pack is loaded; a failed load
  // gives the reference back. StateError "未知功能包: " for other names.
  QFuture<void> ensurePack(const QString& pack);
  // Gives one reference back; the last one releases the pack's models.
  QFuture<void> releasePack(const QString& pack);
  // Returns once the pack is loaded, loading it without a reference when
  // nobody is loading it.
  QFuture<void> waitPackReady(const QString& pack);
  bool isPackLoaded(const QString& pack) const { return loaded_packs_.contains(pack); }
  bool modelsReady() const { return models_ready_; }
  int packRefCount(const QString& pack) const { return pack_refs_.value(pack, 0); }

  // "37.5% (120.3 MB / 320.8 MB)"; "?" for an unknown total.
  static QString downloadDetailText(const DownloadProgress& progress);

 private:
  AsyncTask<void> runPrepareAll(OnDownloadProgress onDownloadProgress, OnLoadProgress onLoadProgress,
                                OnStatus onStatus);
  AsyncTask<ModelFileMap> collectMissingFiles();
  AsyncTask<void> downloadMissing(ModelFileMap missing, OnDownloadProgress onDownloadProgress);
  AsyncTask<void> loadBasicModels(OnLoadProgress onLoadProgress);
  AsyncTask<void> retryLoadOnCpu(OnLoadProgress onLoadProgress);
  AsyncTask<void> loadSingleModel(QString modelId);
  AsyncTask<void> loadPackInternal(QStringList modelIds);
  AsyncTask<void> runPackLoad(QString pack, bool releaseWhenUnreferenced);
  AsyncTask<void> releaseModels(QStringList modelIds);
  void assertBasicModelIdsKnown(const QStringList& ids) const;
  void assertDeferredModelIdsKnown(const QStringList& ids) const;
  bool shouldRetryOnCpu(const std::exception_ptr& error) const;
  void dropPackRef(const QString& pack);
  void track(const QString& event, const TrackOptions& options) const;

  ModelEngine& engine_;
  ModelInitHooks hooks_;
  bool models_ready_ = false;
  QHash<QString, int> pack_refs_;
  QHash<QString, QFuture<void>> pending_loads_;
  QSet<QString> loaded_packs_;
};

}  // namespace zv
