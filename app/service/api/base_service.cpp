#include "service/api/base_service.h"

#include "service/api/api_error.h"
#include "service/api/api_result.h"
#include "service/api/failure_texts.h"
#include "storage/key_value_store.h"
#include "service/api/one_shot_body.h"
#include "service/api/photog.h"
#include "service/api/session_hooks.h"
#include "service/api/session_token_vault.h"
#include "service/api/zorvik_http_overrides.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace zv {

namespace {

enum class Method { Get, PostJson, PostForm };

RequestTimeouts& timeoutsSlot() {
  static RequestTimeouts t;
  return t;
}

struct Request {
  Method method = Method::Get;
  QString baseUrl;
  QString path;
  QVariantMap params;
  QJsonObject json;
  RetryPolicy retry = RetryPolicy::Never;
  RequestTimeouts timeouts;
  // The session the request is sent under: only it may be logged out by the answer.
  quint64 sessionEpoch = SessionHooks::logoutEpoch();
};

using Promise = std::shared_ptr<QPromise<ReplyWithBody>>;

const char* kindLabel(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::PostJson: return "POST JSON";
    case Method::PostForm: return "POST";
  }
  return "";
}

QString valueText(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return v.toString();
}

// key=value pairs, both percent-encoded from UTF-8, joined by "&".
QByteArray encodePairs(const QVariantMap& pairs) {
  QByteArrayList parts;
  for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
    parts << QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(valueText(it.value()));
  }
  return parts.join('&');
}

void resolve(const Promise& p, const QJsonObject& reply, const QByteArray& body = {}) {
  p->addResult(ReplyWithBody{reply, body});
  p->finish();
}

void fail(const Promise& p, std::exception_ptr e) {
  p->setException(e);
  p->finish();
}

QJsonObject localFailure(const char* code, const QString& message) {
  return {{QStringLiteral("code"), QString::fromLatin1(code)}, {QStringLiteral("message"), message}};
}

void handleCodes(const Request& req, const QJsonObject& body) {
  const QJsonValue code = body.value(QStringLiteral("code"));
  if (!code.isString()) return;
  const QString label = QString::fromLatin1(kindLabel(req.method));
  if (code.toString() == QLatin1String(kCodeNotLoggedIn)) {
    qDebug().noquote() << QStringLiteral("未登录(%1)：%2").arg(label, req.path);
    SessionHooks::requestLogout(req.sessionEpoch);
  } else if (code.toString() == QLatin1String(kCodeNoPermission)) {
    qDebug().noquote() << QStringLiteral("无权限(%1)：%2").arg(label, req.path);
    if (req.method == Method::Get) {
      SessionHooks::requestLogout(req.sessionEpoch);
      SessionHooks::requestNoPermissionTipsLater();
    }
  }
}

void attempt(const Promise& promise, const Request& req, bool isRetry);

void onFinished(const Promise& promise, const Request& req, bool isRetry, QNetworkReply* reply, bool timedOut) {
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const std::optional<int> status = statusAttr.isValid() ? std::optional<int>(statusAttr.toInt()) : std::nullopt;
  if (status && *status == 200 && !timedOut) {
    QJsonParseError err;
    const QByteArray body = reply->readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
      qWarning().noquote() << "[API] reply of" << req.path << "is not a JSON object";
      fail(promise, std::make_exception_ptr(ApiTypeError(QStringLiteral("reply of %1 is not a JSON object").arg(req.path))));
      return;
    }
    handleCodes(req, doc.object());
    resolve(promise, doc.object(), body);
    return;
  }
  const std::optional<int> failedStatus = timedOut ? std::nullopt : status;
  if (!isConnectionFailureStatus(failedStatus)) {
    resolve(promise, localFailure(kCodeHttpFailure, httpFailureMessage(*failedStatus)));
    return;
  }
  if (!isRetry && req.retry == RetryPolicy::OnceOnConnectionFailure) {
    attempt(promise, req, true);
    return;
  }
  const QString statusText = failedStatus
                                 ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                                 : networkErrorStatusText(reply->error(), reply->errorString(), timedOut);
  qDebug().noquote() << QStringLiteral("API连接失败 %1 status=%2 %3")
                            .arg(req.path, failedStatus ? QString::number(*failedStatus) : QStringLiteral("null"),
                                 statusText);
  resolve(promise, localFailure(kCodeConnectionFailure, connectionFailureMessage(failedStatus, statusText)));
}

void send(const Promise& promise, const Request& req, bool isRetry) {
  QMap<QString, QString> headers;
  try {
    headers = BaseService::getHeaders();
  } catch (...) {
    fail(promise, std::current_exception());
    return;
  }
  QUrl url(req.baseUrl + req.path);
  if (req.method == Method::Get && !req.params.isEmpty()) {
    url.setQuery(QString::fromLatin1(encodePairs(req.params)), QUrl::StrictMode);
  }
  QNetworkRequest request(url);
  for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  request.setTransferTimeout(req.timeouts.readMs);

  QNetworkAccessManager* nam = ZorvikHttpOverrides::createHttpClient();
  QNetworkReply* reply = nullptr;
  if (req.method == Method::Get) {
    reply = nam->get(request);
  } else {
    const bool json = req.method == Method::PostJson;
    request.setHeader(QNetworkRequest::ContentTypeHeader, json ? QStringLiteral("application/json; charset=utf-8")
                                                               : QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = json ? QJsonDocument(req.json).toJson(QJsonDocument::Compact) : encodePairs(req.params);
    if (req.retry == RetryPolicy::Never) {
      request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
      request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
      auto* device = new OneShotBody(body);
      reply = nam->post(request, device);
      device->setParent(reply);
    } else {
      reply = nam->post(request, body);
    }
  }
  auto timedOut = std::make_shared<bool>(false);
  auto* connectTimer = new QTimer(reply);
  connectTimer->setSingleShot(true);
  QObject::connect(connectTimer, &QTimer::timeout, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
  connectTimer->start(req.timeouts.connectMs);
  QObject::connect(reply, &QNetworkReply::finished, reply, [promise, req, isRetry, reply, timedOut] {
    reply->deleteLater();
    // Qt reports an expired transfer time-out as a cancelled operation.
    const bool expired = *timedOut || reply->error() == QNetworkReply::OperationCanceledError ||
                         reply->error() == QNetworkReply::TimeoutError;
    onFinished(promise, req, isRetry, reply, expired);
  });
}

void attempt(const Promise& promise, const Request& req, bool isRetry) {
  SessionTokenVault& vault = SessionTokenVault::instance();
  if (vault.isLoaded()) {
    send(promise, req, isRetry);
    return;
  }
  // The first request waits for the token to be read from its store.
  vault.ready().then(QCoreApplication::instance(), [promise, req, isRetry] { send(promise, req, isRetry); });
}

QFuture<ReplyWithBody> start(Request req) {
  auto promise = std::make_shared<QPromise<ReplyWithBody>>();
  promise->start();
  QFuture<ReplyWithBody> future = promise->future();
  attempt(promise, req, false);
  return future;
}

}  // namespace

BaseService::BaseService(QString baseUrl) : base_url_(std::move(baseUrl)) {
  while (base_url_.endsWith(QLatin1Char('/'))) base_url_.chop(1);
}

QFuture<ReplyWithBody> BaseService::getDataWithBody(const QString& path, const QVariantMap& params) {
  return start({Method::Get, base_url_, path, params, {}, RetryPolicy::OnceOnConnectionFailure, defaultTimeouts()});
}

QFuture<QJsonObject> BaseService::getData(const QString& path, const QVariantMap& params) {
  return getDataWithBody(path, params).then([](const ReplyWithBody& r) { return r.object; });
}

QFuture<QJsonObject> BaseService::postJson(const QString& path, const QJsonObject& body, RetryPolicy retry) {
  return start({Method::PostJson, base_url_, path, {}, body, retry, defaultTimeouts()})
      .then([](const ReplyWithBody& r) { return r.object; });
}

QFuture<QJsonObject> BaseService::postData(const QString& path, const QVariantMap& body, RetryPolicy retry) {
  return start({Method::PostForm, base_url_, path, body, {}, retry, defaultTimeouts()})
      .then([](const ReplyWithBody& r) { return r.object; });
}

QMap<QString, QString> BaseService::getHeaders() {
  QMap<QString, QString> h;
  h.insert(QStringLiteral("version"), readStoreText(QStringLiteral("version")));
  h.insert(QStringLiteral("platform"), readStoreText(QStringLiteral("platform")));
  const std::optional<Photog> photog = Photog::getFromLocal();
  h.insert(QStringLiteral("gid"), photog ? QString::number(photog->id) : QString());
  h.insert(QStringLiteral("sid"), photog && photog->staff ? QString::number(photog->staff->id) : QString());
  h.insert(QStringLiteral("sessiontoken"), photog ? photog->sessionToken.value_or(QString()) : QString());
  return h;
}

void BaseService::logout() { SessionHooks::requestLogout(); }

void BaseService::setDefaultTimeouts(RequestTimeouts timeouts) { timeoutsSlot() = timeouts; }
RequestTimeouts BaseService::defaultTimeouts() { return timeoutsSlot(); }

}  // namespace zv
