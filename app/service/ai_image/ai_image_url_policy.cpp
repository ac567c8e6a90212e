/*
 * Judges an address from its text alone, with no name lookup. Both checks trim it, parse it
 * strictly and refuse what does not parse.
 */
#include "service/ai_image/ai_image_url_policy.h"

#include "service/ai_image/ai_image_endpoints.h"

#include <QHostAddress>
#include <QUrl>

namespace zv {

namespace {

bool urlHostIsLoopback(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // A name other than localhost gives a null address here and so counts as remote.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

bool aiImageUrlIsSecure(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  if (parsed.scheme() == QLatin1String("https")) return true;
  return parsed.scheme() == QLatin1String("http") && urlHostIsLoopback(parsed);
}

bool aiImageUrlIsOfficialHost(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme() != QLatin1String("https")) return false;
  const QString host = parsed.host().toLower();
  for (const char* official : {kOpenAiOfficialBaseUrl, kGoogleAiOfficialBaseUrl}) {
    // Whole host names are compared, so a subdomain of an official host does not match.
    if (host == QUrl(QString::fromLatin1(official)).host().toLower()) return true;
  }
  return false;
}

}  // namespace zv
