#include "service/api/backend_address.h"

#include "service/api/text_setting.h"

#include <QDebug>
#include <QHostAddress>
#include <QUrl>

namespace zv {

namespace {

QString configured(const char* env, const char* key, const char* fallback) {
  const QString text = textSetting(env, key, QString());
  if (text.isEmpty()) return QString::fromLatin1(fallback);
  const QString origin = normalizedOrigin(text);
  if (origin.isEmpty()) {
    qWarning().noquote() << "[API] ignoring unusable address setting" << key << ":" << text;
    return QString::fromLatin1(fallback);
  }
  return origin;
}

}  // namespace

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

QString normalizedOrigin(const QString& text) {
  QString s = text.trimmed();
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  const QUrl url(s, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return s;
  if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) return s;
  return {};
}

QString backendBaseUrl() { return configured(kBackendBaseUrlEnv, kBackendBaseUrlKey, kDefaultBackendBaseUrl); }

QString officialSiteUrl() { return configured(kOfficialSiteUrlEnv, kOfficialSiteUrlKey, kDefaultOfficialSiteUrl); }

QString modelDownloadHost() {
  return configured(kModelDownloadHostEnv, kModelDownloadHostKey, kDefaultModelDownloadHost);
}

}  // namespace zv
