/*
 * Downloads one text document and delivers it through a future. A refused address fails before a
 * request is made; otherwise the progress handler watches the size and may abort, and the finished
 * handler settles the promise on one of its branches, with the text or an exception.
 */
#include "service/jigsaw/svg_document_fetch.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QStringDecoder>

#include <memory>
#include <stdexcept>

#include "service/model/download_address_policy.h"

namespace zv::jigsaw {

QFuture<QString> fetchSvgDocument(const QString& url) {
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  auto fail = [promise](const QString& text) {
    promise->setException(std::make_exception_ptr(std::runtime_error(text.toStdString())));
    promise->finish();
  };
  const QUrl address(url);
  if (!isAllowedModelDownloadAddress(address)) {
    fail(QStringLiteral("SVG 模板地址不被允许: ") + url);
    return promise->future();
  }
  auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(60000);
  QNetworkReply* reply = manager->get(request);
  auto tooLarge = std::make_shared<bool>(false);
  // `total` is -1 while the length is unknown, so the bytes received are tested as well. Aborting
  // also ends in `finished`, with an error set; the shared flag lets that handler report the size
  // and not a failed download.
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
    if (received > kMaxSvgDocumentBytes || total > kMaxSvgDocumentBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, manager, promise, fail, url, tooLarge] {
    reply->deleteLater();
    // Deferred deletion, because this code still runs inside a signal of the reply.
    manager->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (!*tooLarge && (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)) {
      fail(QStringLiteral("SVG 模板下载失败 (HTTP %1): %2").arg(status).arg(url));
      return;
    }
    // The limit itself is accepted: 16777216 bytes pass, one more fails.
    if (*tooLarge || body.size() > kMaxSvgDocumentBytes) {
      fail(QStringLiteral("SVG 模板文件过大: ") + url);
      return;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    // Malformed bytes would otherwise turn into replacement characters unnoticed.
    if (utf8.hasError()) {
      fail(QStringLiteral("SVG 模板不是有效的 UTF-8 文本: ") + url);
      return;
    }
    promise->addResult(text);
    promise->finish();
  });
  return promise->future();
}

}  // namespace zv::jigsaw
