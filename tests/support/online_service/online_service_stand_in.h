// A stand-in of the maker's online service on loopback. It speaks the reply
// envelope {code, message, data}, insists on the version and platform headers,
// knows the accounts of stand_in_accounts.h (SMS code 123456), checks the
// session token on account endpoints, and answers every endpoint the
// application calls. Tests queue faults per path: an HTTP status, a dropped
// connection, an answer that never comes, a raw body or an envelope. With
// serveModelFiles it is also the model download host.
#pragma once

#include "online_service/mini_http_server.h"
#include "online_service/stand_in_models.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zv::standin {

class OnlineServiceStandIn {
 public:
  OnlineServiceStandIn();

  bool start(quint16 port = 0);
  quint16 port() const { return server_.port(); }
  // http://127.0.0.1:<port>
  QString baseUrl() const;

  // The next request to `path` gets `response` instead of its normal answer;
  // several queued faults are used in order.
  void queueFault(const QString& path, const HttpResponse& response);
  void queueEnvelope(const QString& path, const QString& code, const QString& message = {});

  // Called with every request once its answer is made, before it is sent:
  // a test acts at that moment (a fault queued then is for the next one).
  void setRequestObserver(std::function<void(const HttpRequest&)> observer) { observer_ = std::move(observer); }
  const QList<HttpRequest>& requests() const { return requests_; }
  QList<HttpRequest> requestsTo(const QString& path) const;
  // Every event received through accepted batches, in order.
  const QJsonArray& events() const { return events_; }
  const QSet<QString>& issuedTokens() const { return tokens_; }

  // Answers of the configuration endpoints.
  void setSystemConfig(const QJsonArray& entries) { system_config_ = entries; }
  // Replaces the entry of `key`, or adds one.
  void setSystemConfigValue(const QString& key, const QString& value);
  // `data` of "/logs/config" as JSON text, so rule order is kept as written.
  void setTrackingConfig(const QByteArray& dataJson) { tracking_config_ = dataJson; }
  void setAdvertisement(const QJsonObject& ad) { advertisement_ = ad; }
  // "/network/ipv6/ping" connects to the address and port it is asked
  // about and says whether that worked. A test that names an address the
  // machine does not have fixes the answer instead: reachable, or not
  // with `error` as its reason.
  void setIpv6Ping(bool reachable, const QString& error = {}) { ipv6_answer_ = {reachable, error}; }
  // Every short link made so far, by its id.
  const QMap<QString, QString>& shortLinks() const { return short_links_; }

  // Answers HEAD and GET under "/model/<sub-folder>/<file>" (no headers
  // required, as a file server would) and names this stand-in as `dn_host`
  // in the system configuration. Call after start(); false, with the reason
  // in `error`, when the model files cannot be built. The real
  // text-recognition files come from `ocrDir` when the set-up unpacked them
  // there; without them `ocrNote` says why the small model stands in.
  bool serveModelFiles(const QString& cacheDir = defaultModelCacheDir(), QString* error = nullptr,
                       const QString& ocrDir = defaultOcrModelsDir(), QString* ocrNote = nullptr);
  bool servesRealOcr() const { return models_.servesRealOcr(); }
  // Serves the models the set-up made from real weights (see
  // StandInModelFiles::serveMadeModels); returns the names that keep the
  // small model. Tests that place faces by colour do without.
  QStringList serveMadeModels(const QString& dir = defaultMadeModelsDir()) { return models_.serveMadeModels(dir); }
  // GET requests of model files answered so far.
  int modelDownloads() const;
  // Where the help document `id` ("0001", "0002", "0008") is served.
  QString helpDocumentUrl(const QString& id) const;

 private:
  HttpResponse handle(const HttpRequest& req);
  HttpResponse respond(const HttpRequest& req);
  HttpResponse route(const HttpRequest& req);
  HttpResponse login(const HttpRequest& req, const QUrlQuery& form);
  HttpResponse modelFile(const HttpRequest& req) const;
  HttpResponse helpDocument(const HttpRequest& req) const;
  HttpResponse pingIpv6(const HttpRequest& req) const;
  HttpResponse makeShortLink(const HttpRequest& req);
  HttpResponse openShortLink(const HttpRequest& req) const;
  QString issueToken();
  bool authorised(const HttpRequest& req) const;

  MiniHttpServer server_;
  QMap<QString, std::deque<HttpResponse>> faults_;
  QList<HttpRequest> requests_;
  std::function<void(const HttpRequest&)> observer_;
  QJsonArray events_;
  QSet<QString> tokens_;
  QMap<QString, qint64> token_accounts_;
  QJsonArray system_config_;
  std::optional<QPair<bool, QString>> ipv6_answer_;
  QMap<QString, QString> short_links_;  // id → long URL
  int next_short_id_ = 12345;
  QByteArray tracking_config_;
  QJsonObject advertisement_;
  StandInModelFiles models_;
  int next_token_ = 1;
  int invite_batches_ = 0;
};

}  // namespace zv::standin
