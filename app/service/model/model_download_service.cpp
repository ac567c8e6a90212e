/*
 * Runs model downloads in the background under a key and keeps their last state for pages that
 * come back later. startDownload files a Task and hands it to run, a coroutine whose callbacks
 * update the task and notify the listeners until finishRun settles the outcome. tasks_ keeps a
 * key's latest task after success or failure, while running_ holds unfinished futures for later
 * callers to join.
 */
#include "service/model/model_download_service.h"

#include "service/model/async_task.h"

#include <QDebug>

namespace zv {

ModelDownloadService& ModelDownloadService::instance() {
  static ModelDownloadService service;
  return service;
}

ModelDownloadService::ModelDownloadService(ModelDownloader downloader) : downloader_(std::move(downloader)) {}

QFuture<bool> ModelDownloadService::startDownload(const QString& key, ModelFileMap files) {
  if (files.isEmpty()) return QtFuture::makeReadyFuture(true);
  // A joining caller's file map is ignored; the answer is about the files of the run already
  // going.
  if (running_.contains(key)) return running_.value(key);
  auto task = std::make_shared<Task>();
  task->key = key;
  task->files = std::move(files);
  // Filed before run is called, because the run notifies listeners that look the key up, and
  // finishRun compares against this entry.
  tasks_.insert(key, task);
  QFuture<bool> result = run(task);
  // A run that is already over has done its running_.remove; inserting its future now would make
  // later calls join a finished run for good.
  if (!result.isFinished()) running_.insert(key, result);
  return result;
}

QFuture<bool> ModelDownloadService::run(std::shared_ptr<Task> task) {
  // The lambda captures nothing and takes self and task as parameters: a coroutine frame copies
  // its parameters, while captures would die with this temporary lambda.
  return [](ModelDownloadService* self, std::shared_ptr<Task> task) -> AsyncTask<bool> {
    task->status = ModelDownloadStatus::Downloading;
    task->cancelRequested = false;
    self->notify();
    const ModelDownloader::OnProgress onProgress = [self, task](const DownloadProgress& p) {
      task->progress = p;
      self->notify();
    };
    const ModelDownloader::ShouldCancel shouldCancel = [task] { return task->cancelRequested; };
    bool failed = false;
    try {
      co_await self->downloader_.downloadModels(task->files, onProgress, shouldCancel);
    } catch (const std::exception& e) {
      qWarning().noquote() << "[ModelDownload]" << task->key << e.what();
      failed = true;
    }
    self->finishRun(task, failed);
    co_return !failed && !task->cancelRequested;
  }(this, std::move(task));
}

void ModelDownloadService::finishRun(const std::shared_ptr<Task>& task, bool failed) {
  // Guards the removal below, so that a newer task filed under the same key is not dropped by an
  // older run.
  const bool current = tasks_.value(task->key) == task;
  if (task->cancelRequested) {
    if (current) tasks_.remove(task->key);
  } else {
    task->status = failed ? ModelDownloadStatus::Failed : ModelDownloadStatus::Success;
  }
  // Cleared before notify, so a listener that starts the key again gets a new run instead of
  // joining this ended one.
  running_.remove(task->key);
  notify();
}

void ModelDownloadService::cancelDownload(const QString& key) {
  const std::shared_ptr<Task> task = tasks_.value(key);
  if (task && task->status == ModelDownloadStatus::Downloading) task->cancelRequested = true;
}

bool ModelDownloadService::isDownloading(const QString& key) const {
  const std::shared_ptr<Task> task = tasks_.value(key);
  return task && task->status == ModelDownloadStatus::Downloading;
}

bool ModelDownloadService::isFailed(const QString& key) const {
  const std::shared_ptr<Task> task = tasks_.value(key);
  return task && task->status == ModelDownloadStatus::Failed;
}

std::optional<ModelDownloadTaskSnapshot> ModelDownloadService::snapshotOf(const QString& key) const {
  const std::shared_ptr<Task> task = tasks_.value(key);
  if (!task) return std::nullopt;
  return ModelDownloadTaskSnapshot{task->status, task->progress};
}

int ModelDownloadService::addListener(std::function<void()> listener) {
  const int id = next_listener_++;
  listeners_.insert(id, std::move(listener));
  return id;
}

void ModelDownloadService::removeListener(int id) { listeners_.remove(id); }

void ModelDownloadService::notify() {
  // Iterates over a copy, as a listener may add or remove listeners while it is called; one
  // removed during the round can still be called once more.
  const QList<std::function<void()>> listeners = listeners_.values();
  for (const auto& listener : listeners) listener();
}

}  // namespace zv
