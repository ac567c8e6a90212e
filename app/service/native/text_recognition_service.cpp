#include "text_recognition_service.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

#include <memory>

#include "engine_errors.h"

namespace {

// Finishes when the progress stream ends, failing as the stream failed;
// every item goes to `onItem` on this thread as it arrives.
QFuture<void> followStream(QFuture<OcrBatchProgress> stream, TextRecognitionService::ProgressCallback onItem) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto* watcher = new QFutureWatcher<OcrBatchProgress>();
  QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, watcher, [watcher, onItem](int begin, int end) {
    if (!onItem) return;
    for (int i = begin; i < end; ++i) onItem(watcher->resultAt(i));
  });
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise] {
    watcher->deleteLater();
    try {
      watcher->future().waitForFinished();
    } catch (const QException& e) {
      promise->setException(e);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  watcher->setFuture(stream);
  return promise->future();
}

QStringList linesOf(const QString& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
  if (!doc.isArray()) throw EngineProtocolError(QStringLiteral("OCR 批量结果不是 JSON 数组: ") + json);
  QStringList lines;
  for (const QJsonValue& v : doc.array()) {
    if (!v.isString()) throw EngineProtocolError(QStringLiteral("OCR 批量结果含非字符串元素: ") + json);
    lines << v.toString();
  }
  return lines;
}

}  // namespace

QFuture<QStringList> TextRecognitionService::ocrDetect(const QString& imagePath, bool fastOcr) const {
  return ::ocrDetect(imagePath, fastOcr);
}

QFuture<QList<QStringList>> TextRecognitionService::ocrDetectBatch(bool fastOcr, const QStringList& imagePaths,
                                                                   ProgressCallback onProgress) const {
  if (imagePaths.isEmpty()) return QtFuture::makeReadyFuture(QList<QStringList>{});
  return followStream(ocrDetectBatchWithProgress(imagePaths, fastOcr), std::move(onProgress))
      .then([] { return getLastOcrDetectBatchResult(); })
      .unwrap()
      .then([](const QStringList& entries) {
        QList<QStringList> out;
        out.reserve(entries.size());
        for (const QString& e : entries) out.push_back(linesOf(e));
        return out;
      });
}

QFuture<QList<std::optional<QString>>> TextRecognitionService::chineseNerExtractPersonNames(
    const QStringList& texts) const {
  return ::chineseNerExtractPersonNames(texts);
}
