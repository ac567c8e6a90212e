// Background model downloads per feature key, so a feature page can be
// closed and reopened while its models download. Listeners are called
// synchronously on every change. Everything runs on the event loop.
#pragma once

#include "service/model/download_progress.h"
#include "service/model/model_downloader.h"
#include "service/model/model_file_map.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

enum class ModelDownloadStatus { Downloading, Success, Failed };

struct ModelDownloadTaskSnapshot {
  ModelDownloadStatus status = ModelDownloadStatus::Downloading;
  std::optional<DownloadProgress> progress;

  double overallProgress() const { return progress ? progress->overallProgress() : 0.0; }
};

class ModelDownloadService {
 public:
  static ModelDownloadService& instance();
  explicit ModelDownloadService(ModelDownloader downloader = ModelDownloader());

  // True when the key's run downloaded everything, false when it failed or
  // was cancelled (the failure's text is not kept). An empty map answers
  // true at once without a task; a call while the key's run is in progress
  // joins that run and gets its answer.
  QFuture<bool> startDownload(const QString& key, ModelFileMap files);
  // Takes effect at the run's next cancel test (next chunk or next file).
  void cancelDownload(const QString& key);
  bool isDownloading(const QString& key) const;
  bool isFailed(const QString& key) const;
  std::optional<ModelDownloadTaskSnapshot> snapshotOf(const QString& key) const;

  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  struct Task {
    QString key;
    ModelFileMap files;
    ModelDownloadStatus status = ModelDownloadStatus::Downloading;
    std::optional<DownloadProgress> progress;
    bool cancelRequested = false;
  };

  QFuture<bool> run(std::shared_ptr<Task> task);
  void finishRun(const std::shared_ptr<Task>& task, bool failed);
  void notify();

  ModelDownloader downloader_;
  QHash<QString, std::shared_ptr<Task>> tasks_;
  QHash<QString, QFuture<bool>> running_;
  QMap<int, std::function<void()>> listeners_;
  int next_listener_ = 1;
};

}  // namespace zv
