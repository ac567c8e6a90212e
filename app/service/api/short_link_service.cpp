/*
 * Shortens a share URL through the backend and settles for the long URL when that fails, so
 * sharing does not depend on the shortener. A previous short link is reused while the long URL is
 * unchanged; otherwise create() fetches an id and urlForShortId builds the link from it.
 */
#include "service/api/short_link_service.h"

#include <QFuture>

namespace zv {

QFuture<ApiResult<QString>> ShortLinkService::create(const QString& url) {
  return postJson(QStringLiteral("/s/"), {{"url", url}}, RetryPolicy::OnceOnConnectionFailure)
      .then([](const QJsonObject& reply) {
        ApiResult<QString> r = ApiResult<QString>::fromJson(reply, [](const QJsonValue& data) {
          // Data of another shape becomes an empty id instead of an exception.
          if (!data.isObject()) return QString();
          return json::anyAsText(data.toObject().value(QStringLiteral("shortId")));
        });
        // Callers find `data` set even after a refusal, if only to "".
        if (!r.data) r.data = QString();
        return r;
      });
}

QString ShortLinkService::urlForShortId(const QString& baseUrl, const QString& shortId) {
  // Strips each trailing slash because the path brings its own: "base//" with id "ab" gives
  // "base/s/ab".
  QString base = baseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + QStringLiteral("/s/") + shortId;
}

QFuture<QString> resolveRemoteShareUrl(const QString& baseUrl, const QString& longUrl) {
  if (longUrl.isEmpty()) return QtFuture::makeReadyFuture(longUrl);
  return ShortLinkService(baseUrl)
      .create(longUrl)
      .then([baseUrl, longUrl](const ApiResult<QString>& r) {
        // An empty id would give a link that leads nowhere, so it counts as a failure.
        if (r.ok() && r.data && !r.data->isEmpty()) return ShortLinkService::urlForShortId(baseUrl, *r.data);
        return longUrl;
      })
      .onFailed([longUrl](const std::exception&) { return longUrl; });
}

QFuture<QString> resolveRemoteShareUrlIfUnchanged(const QString& baseUrl, const QString& longUrl,
                                                  const std::optional<QString>& previousLongUrl,
                                                  const std::optional<QString>& previousShortUrl) {
  if (longUrl.isEmpty()) return QtFuture::makeReadyFuture(longUrl);
  if (previousLongUrl && *previousLongUrl == longUrl && previousShortUrl && !previousShortUrl->isEmpty()) {
    return QtFuture::makeReadyFuture(*previousShortUrl);
  }
  return resolveRemoteShareUrl(baseUrl, longUrl);
}

}  // namespace zv
