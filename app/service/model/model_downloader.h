// Downloads a map of model files one after another and reports progress as
// DownloadProgress records; keeps the size record in step with what it
// fetches. Each file lands in "<save path>.part" and is renamed to its save
// path only when complete and of the learned size, so an interrupted run
// never leaves a file that passes the presence check. Downloaded files are
// model data for the inference runtime; nothing here runs them.
#pragma once

#include "service/model/download_progress.h"
#include "service/model/download_timeouts.h"
#include "service/model/model_file_map.h"

#include <QFuture>

#include <functional>

namespace zv {

class ModelDownloader {
 public:
  using ShouldCancel = std::function<bool()>;
  using OnProgress = std::function<void(const DownloadProgress&)>;

  explicit ModelDownloader(DownloadTimeouts timeouts = {}) : timeouts_(timeouts) {}

  // `files` maps download address to save path, in download order. Emits a
  // first record (all zero but totalFiles), records per file and chunk, and
  // a final one. Fails with ModelDownloadError "下载已取消" (cancelled before
  // a file) or "下载 <file> 失败: <inner text>", stopping at the first
  // failed file; earlier files stay with their size records.
  QFuture<void> downloadModels(ModelFileMap files, OnProgress onProgress, ShouldCancel shouldCancel = {}) const;

  const DownloadTimeouts& timeouts() const { return timeouts_; }

  static QString partialPathOf(const QString& savePath) { return savePath + QStringLiteral(".part"); }

 private:
  DownloadTimeouts timeouts_;
};

}  // namespace zv
