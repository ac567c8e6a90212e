// The base of every client of the online service: the three request kinds,
// the identifying headers, the logout codes, one retry of a request that is
// safe to repeat after a connection failure, and the Chinese failure texts.
//
// Every request completes with the decoded reply object (normally code,
// message, data) or a local failure {code "9999" | "-1", message}. It fails
// (exception) only when the storage is not open (StorageNotOpenError) or
// the reply is not a JSON object (ApiTypeError).
#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace zv {

struct RequestTimeouts {
  int connectMs = 15000;  // until the request went out
  int readMs = 60000;     // longest silence while waiting for the answer
};

// The reply object and the body it was decoded from (empty for a local
// failure), for readers that need the members' order.
struct ReplyWithBody {
  QJsonObject object;
  QByteArray body;
};

enum class RetryPolicy {
  Never,      // a second attempt could repeat a side effect (SMS, batch)
  OnceOnConnectionFailure,
};

class BaseService {
 public:
  explicit BaseService(QString baseUrl);
  virtual ~BaseService() = default;

  const QString& baseUrl() const { return base_url_; }

  // GET with each parameter value sent in its text form; retried once.
  QFuture<QJsonObject> getData(const QString& path, const QVariantMap& params = {});
  QFuture<ReplyWithBody> getDataWithBody(const QString& path, const QVariantMap& params = {});
  // POST of the body as JSON ("application/json; charset=utf-8").
  QFuture<QJsonObject> postJson(const QString& path, const QJsonObject& body,
                                RetryPolicy retry = RetryPolicy::Never);
  // POST of the body as a UTF-8 form ("application/x-www-form-urlencoded").
  QFuture<QJsonObject> postData(const QString& path, const QVariantMap& body,
                                RetryPolicy retry = RetryPolicy::Never);

  // version, platform, gid, sid, sessiontoken; throws StorageNotOpenError.
  static QMap<QString, QString> getHeaders();
  // Runs the shell's logout when the shell is up; otherwise nothing.
  static void logout();

  static void setDefaultTimeouts(RequestTimeouts timeouts);
  static RequestTimeouts defaultTimeouts();

 private:
  QString base_url_;
};

}  // namespace zv
