// One GET of a model file into a target file: the body is appended chunk by
// chunk with a progress record per chunk; the run stops at the next chunk
// once `shouldCancel` answers true. Fails with "HTTP " + status for any
// status but 200, "下载已取消", "下载不完整: ..." when the body is shorter
// than its announced length, a time-out text, or the network's or file's
// own text. The target may hold a partial body after a failure; the caller
// owns its removal.
#pragma once

#include "service/model/download_progress.h"
#include "service/model/download_timeouts.h"

#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <functional>

class QNetworkReply;

namespace zv {

class ModelFileTransfer : public QObject {
 public:
  using ShouldCancel = std::function<bool()>;
  using OnProgress = std::function<void(const FileDownloadProgress&)>;

  // Starts the transfer with its own HTTP client; the object deletes itself
  // once the future is settled. Resolves with the bytes written.
  static QFuture<qint64> start(const QString& address, const QString& targetPath, const DownloadTimeouts& timeouts,
                               ShouldCancel shouldCancel, OnProgress onProgress);

 private:
  ModelFileTransfer(const QString& targetPath, const DownloadTimeouts& timeouts, ShouldCancel shouldCancel,
                    OnProgress onProgress);

  void begin(const QString& address);
  void onHead();
  void onReadyRead();
  void onFinished();
  void onTimeout();
  bool acceptStatus();
  bool writeAvailable();
  void fail(std::exception_ptr error);
  void succeed();

  DownloadTimeouts timeouts_;
  ShouldCancel should_cancel_;
  OnProgress on_progress_;
  QNetworkAccessManager client_;
  QNetworkReply* reply_ = nullptr;
  QFile file_;
  QTimer timer_;
  QPromise<qint64> promise_;
  bool head_seen_ = false;
  bool settled_ = false;
  qint64 received_ = 0;
  qint64 content_length_ = -1;
};

}  // namespace zv
