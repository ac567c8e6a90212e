/*
 * Runs one HTTP GET as an object that owns itself and is driven by the reply's signals and one
 * timer. Headers, chunks and the end of the reply arrive as separate calls; the chunk and end
 * handlers share the status check and the file opening, since an empty body reaches only the end.
 * A run ends in fail or succeed, and settled_ makes signals that come later return at once. It
 * needs a running event loop on its thread.
 */
#include "service/model/model_file_transfer.h"

#include "service/model/download_address_policy.h"
#include "service/model/model_download_error.h"
#include "service/model/model_request.h"
#include "service/api/failure_texts.h"

#include <QNetworkReply>

namespace zv {

namespace {
// Keeps the concrete type E inside the pointer, so whoever awaits the future can tell
// ModelDownloadError from ModelTransferError. Here the second stands for file and network errors
// that bring their own text.
template <typename E>
std::exception_ptr errorOf(const QString& text, std::optional<ModelNetworkCause> cause = std::nullopt) {
  return std::make_exception_ptr(E(text, std::move(cause)));
}

std::exception_ptr httpStatusError(int status) {
  return errorOf<ModelDownloadError>(QStringLiteral("HTTP ") + QString::number(status), ModelNetworkCause{status, {}});
}
}  // namespace

QFuture<qint64> ModelFileTransfer::start(const QString& address, const QString& targetPath,
                                         const DownloadTimeouts& timeouts, ShouldCancel shouldCancel,
                                         OnProgress onProgress) {
  auto* transfer = new ModelFileTransfer(targetPath, timeouts, std::move(shouldCancel), std::move(onProgress));
  // The future is taken before begin, because begin may already fail on a refused address; the
  // caller then gets a failed future, not a throw.
  QFuture<qint64> future = transfer->promise_.future();
  transfer->begin(address);
  return future;
}

ModelFileTransfer::ModelFileTransfer(const QString& targetPath, const DownloadTimeouts& timeouts,
                                     ShouldCancel shouldCancel, OnProgress onProgress)
    : timeouts_(timeouts),
      should_cancel_(std::move(shouldCancel)),
      on_progress_(std::move(onProgress)),
      file_(targetPath) {
  promise_.start();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { onTimeout(); });
}

void ModelFileTransfer::begin(const QString& address) {
  const QUrl url(address);
  if (!isAllowedModelDownloadAddress(url)) {
    fail(errorOf<ModelDownloadError>(refusedModelDownloadAddressText(address)));
    return;
  }
  reply_ = client_.get(modelRequest(url));
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
  connect(reply_, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
  connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
  timer_.start(timeouts_.connectMs);
}

void ModelFileTransfer::onHead() {
  if (settled_) return;
  head_seen_ = true;
  timer_.start(timeouts_.idleMs);
}

bool ModelFileTransfer::acceptStatus() {
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200) {
    fail(httpStatusError(status));
    return false;
  }
  if (!file_.isOpen()) {
    // Opens on the first accepted chunk, or at the end for a 200 with an empty body, so a 404
    // never truncates the target.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      fail(errorOf<ModelTransferError>(file_.errorString()));
      return false;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    content_length_ = length.isValid() ? length.toLongLong() : -1;
  }
  return true;
}

// Appends what the reply holds; false once the transfer failed.
bool ModelFileTransfer::writeAvailable() {
  const QByteArray chunk = reply_->readAll();
  if (chunk.isEmpty()) return true;
  if (file_.write(chunk) != chunk.size()) {
    fail(errorOf<ModelTransferError>(file_.errorString()));
    return false;
  }
  received_ += chunk.size();
  if (on_progress_) on_progress_({received_, content_length_});
  return true;
}

void ModelFileTransfer::onReadyRead() {
  if (settled_) return;
  head_seen_ = true;
  // Restarting per chunk makes idleMs a limit on silence, not on the whole download.
  timer_.start(timeouts_.idleMs);
  if (!acceptStatus()) return;
  if (should_cancel_ && should_cancel_()) {
    fail(errorOf<ModelDownloadError>(QStringLiteral("下载已取消")));
    return;
  }
  writeAvailable();
}

void ModelFileTransfer::onFinished() {
  if (settled_) return;
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply_->error() != QNetworkReply::NoError) {
    // Qt reports a 404 as an error too, so the status is asked first and gives "HTTP 404". Status
    // 0 means no response came, and 200 with an error means the body broke off; both keep the
    // network's text.
    if (status != 0 && status != 200) {
      fail(httpStatusError(status));
    } else {
      const QString why = reply_->errorString();
      fail(errorOf<ModelTransferError>(
          why, ModelNetworkCause{std::nullopt, networkErrorStatusText(reply_->error(), why, false)}));
    }
    return;
  }
  if (!acceptStatus() || !writeAvailable()) return;
  // Buffered bytes may meet a full disk only here, so success must wait for the flush.
  if (!file_.flush()) {
    fail(errorOf<ModelTransferError>(file_.errorString()));
    return;
  }
  file_.close();
  // A connection closed early can end "successfully" without a body length
  // check by the transport; the announced length decides.
  if (content_length_ >= 0 && received_ != content_length_) {
    fail(errorOf<ModelDownloadError>(QStringLiteral("下载不完整: 已下载 %1 字节，期望 %2 字节")
                                         .arg(received_)
                                         .arg(content_length_)));
    return;
  }
  succeed();
}

void ModelFileTransfer::onTimeout() {
  if (settled_) return;
  const QString text = head_seen_ ? QStringLiteral("下载超时: %1 秒未收到数据").arg(timeouts_.idleMs / 1000.0)
                                  : QStringLiteral("连接下载服务器超时（%1 秒）").arg(timeouts_.connectMs / 1000.0);
  fail(errorOf<ModelDownloadError>(text, ModelNetworkCause{std::nullopt, QStringLiteral("timeout")}));
}

void ModelFileTransfer::fail(std::exception_ptr error) {
  if (settled_) return;
  // Set before abort, because abort emits finished at once and onFinished would otherwise handle a
  // run that is already settled.
  settled_ = true;
  timer_.stop();
  if (file_.isOpen()) file_.close();
  promise_.setException(error);
  promise_.finish();
  if (reply_ && reply_->isRunning()) reply_->abort();
  // Deferred, since this can run inside a signal of the reply or the timer, both owned by this
  // object.
  deleteLater();
}

void ModelFileTransfer::succeed() {
  settled_ = true;
  timer_.stop();
  promise_.addResult(received_);
  promise_.finish();
  deleteLater();
}

}  // namespace zv
