/*
 * Sends one POST and turns the reply's signals into a future. A single timer covers three stages,
 * connecting, sending and reading, and is restarted at each change of stage. A time or size limit
 * does not complete the future itself: it records a failure text and aborts, and the finished
 * handler then settles the promise. The shared exchange is kept alive by the reply's handlers and
 * goes away with the reply.
 */
#include "service/ai_image/providers/ai_image_http.h"

#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/ai_image_url_policy.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace zv {

namespace {

// One exchange: the reply, its timer and what has been read so far.
struct AiHttpExchange {
  QPromise<AiHttpReply> promise;
  QPointer<QNetworkReply> reply;
  QTimer timer;
  QByteArray body;
  // Set before the promise is settled, so that it is completed only once.
  bool done = false;
  QString failure;  // set when we abort
};

void finishAiHttpWithError(const std::shared_ptr<AiHttpExchange>& x, const QString& text) {
  if (x->done) return;
  x->done = true;
  x->timer.stop();
  x->promise.setException(std::make_exception_ptr(AiImageTransportError(text)));
  x->promise.finish();
}

// Caps from 1 MiB up are shown in whole MB, so 67108864 reads as 64MB; smaller ones are shown in
// bytes.
QString replyTooLargeText(qint64 cap) {
  const QString label = cap >= 1048576 ? QString::number(cap / 1048576) + QStringLiteral("MB")
                                       : QString::number(cap) + QStringLiteral("B");
  return QStringLiteral("API 返回的数据超过 ") + label + QStringLiteral(" 上限，已中止");
}

}  // namespace

QFuture<AiHttpReply> aiImageHttpPost(QNetworkAccessManager* manager, const QNetworkRequest& request,
                                     const QByteArray& body, QHttpMultiPart* multipart,
                                     const AiImageHttpTimeouts& timeouts, qint64 maxReplyBytes) {
  auto x = std::make_shared<AiHttpExchange>();
  x->promise.start();
  QFuture<AiHttpReply> future = x->promise.future();
  if (!aiImageUrlIsSecure(request.url().toString())) {
    // No reply exists yet to own the multipart, so it is released here.
    delete multipart;
    x->done = true;
    x->promise.setException(std::make_exception_ptr(
        AiImageError(QStringLiteral("Base URL 需使用 https://（http:// 仅限本机地址），以免令牌与照片以明文传输"))));
    x->promise.finish();
    return future;
  }
  QNetworkRequest req = request;
  // Our own timers decide; the transfer timeout of Qt would cut long uploads.
  req.setTransferTimeout(0);
  QNetworkReply* reply = multipart ? manager->post(req, multipart) : manager->post(req, body);
  // The multipart has to live as long as the upload reads from it, so it is tied to the reply.
  if (multipart) multipart->setParent(reply);
  x->reply = reply;
  x->timer.setSingleShot(true);

  // The limit in force moves from connecting to sending to reading.
  auto arm = [x](int ms, const QString& what) {
    // Drops the previous stage's handler; otherwise it would fire too and report the wrong stage
    // and limit.
    QObject::disconnect(&x->timer, &QTimer::timeout, nullptr, nullptr);
    // Weak: the exchange owns the timer; the reply's handlers own the exchange.
    std::weak_ptr<AiHttpExchange> weak = x;
    QObject::connect(&x->timer, &QTimer::timeout, &x->timer, [weak, ms, what] {
      std::shared_ptr<AiHttpExchange> held = weak.lock();
      if (!held) return;
      // The text is stored before abort(), because the finished handler reads it to tell our own
      // abort from a network error.
      held->failure = QStringLiteral("TimeoutException: %1 timed out after %2 ms").arg(what).arg(ms);
      if (held->reply) held->reply->abort();
    });
    x->timer.start(ms);
  };
  arm(timeouts.connectMs, QStringLiteral("connecting"));
  const int sendMs = timeouts.sendMs;
  const int readMs = timeouts.readMs;
  auto sending = std::make_shared<int>(0);  // 0 connecting, 1 sending, 2 reading
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [arm, sending, sendMs, readMs](qint64 sent, qint64 total) {
    // A small body can pass both checks in one signal, going from 0 through 1 to 2. The total > 0
    // test keeps an unknown or empty total from counting as fully sent.
    if (*sending == 0 && sent > 0) {
      *sending = 1;
      arm(sendMs, QStringLiteral("sending"));
    }
    if (*sending < 2 && total > 0 && sent >= total) {
      *sending = 2;
      arm(readMs, QStringLiteral("reading the reply"));
    }
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [x, arm, sending, readMs, maxReplyBytes] {
    // Headers may arrive before upload progress has reported the end, so they start the reading
    // stage as well. Later data does not restart the timer: readMs covers the whole reply.
    if (*sending < 2) {
      *sending = 2;
      arm(readMs, QStringLiteral("reading the reply"));
    }
    const QVariant length = x->reply ? x->reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    // A declared length over the cap ends the exchange before the body is collected. Replies with
    // no declared length are caught by the running count in readyRead.
    if (length.isValid() && length.toLongLong() > maxReplyBytes) {
      x->failure = replyTooLargeText(maxReplyBytes);
      x->reply->abort();
    }
  });
  QObject::connect(reply, &QIODevice::readyRead, reply, [x, maxReplyBytes] {
    if (!x->reply) return;
    x->body += x->reply->readAll();
    // A body of exactly maxReplyBytes still passes.
    if (x->body.size() > maxReplyBytes) {
      x->failure = replyTooLargeText(maxReplyBytes);
      x->body.clear();
      x->reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [x] {
    QNetworkReply* r = x->reply;
    if (!r) return;
    // Deletion is deferred because this code runs inside a signal of the reply; it also frees the
    // handlers that hold the exchange.
    r->deleteLater();
    if (x->done) return;
    // Our own failure is looked at before the status, since an aborted reply may already carry a
    // valid one. Timeouts become transport errors, while an oversized reply is a plain
    // AiImageError.
    if (!x->failure.isEmpty()) {
      if (x->failure.startsWith(QLatin1String("TimeoutException"))) return finishAiHttpWithError(x, x->failure);
      x->done = true;
      x->timer.stop();
      x->promise.setException(std::make_exception_ptr(AiImageError(x->failure)));
      x->promise.finish();
      return;
    }
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived at all. An answer such as 500 has one and completes
    // normally, leaving its meaning to the caller.
    if (!status.isValid()) {
      return finishAiHttpWithError(x, QStringLiteral("ClientException: ") + r->errorString());
    }
    x->body += r->readAll();
    x->done = true;
    x->timer.stop();
    x->promise.addResult(AiHttpReply{status.toInt(), x->body});
    x->promise.finish();
  });
  return future;
}

}  // namespace zv
