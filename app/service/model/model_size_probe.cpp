/*
 * Asks a model's address for its length and answers through a promise shared with the reply's
 * handler. A refused address is answered before any request is sent; otherwise the finished signal
 * completes the promise, which needs a running event loop on the calling thread.
 */
#include "service/model/model_size_probe.h"

#include "service/model/download_address_policy.h"
#include "service/model/model_request.h"

#include <QNetworkReply>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace zv {

QFuture<qint64> probeModelFileSize(QNetworkAccessManager& client, const QString& address,
                                   const DownloadTimeouts& timeouts) {
  auto promise = std::make_shared<QPromise<qint64>>();
  promise->start();
  const QUrl url(address);
  if (!isAllowedModelDownloadAddress(url)) {
    promise->addResult(-1);
    promise->finish();
    return promise->future();
  }
  QNetworkReply* reply = client.head(modelRequest(url));
  // The timer is a child of the reply and is deleted with it, so it cannot fire on a reply that is
  // gone.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  // Aborting makes the reply emit finished with an error, so a time-out ends in the handler below
  // with size still -1.
  QObject::connect(timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
  timer->start(timeouts.connectMs);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
    qint64 size = -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && (status == 200 || status == 206)) {
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid()) size = length.toLongLong();
    }
    promise->addResult(size);
    promise->finish();
    reply->deleteLater();
  });
  return promise->future();
}

}  // namespace zv
