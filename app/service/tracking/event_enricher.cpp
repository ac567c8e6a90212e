#include "service/tracking/event_enricher.h"

#include "storage/key_value_store.h"
#include "service/api/photog.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QSysInfo>
#include <QUuid>

namespace zv {

QString EventEnricher::osVersion() { return QSysInfo::prettyProductName(); }

QString EventEnricher::makeDeviceId(const QString& hostName, const QString& osVersion) {
  const QByteArray seed = (hostName + QStringLiteral("_windows_") + osVersion).toUtf8();
  const QByteArray hex = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex();
  return QStringLiteral("d_") + QString::fromLatin1(hex.left(16));
}

void EventEnricher::init() {
  session_id_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
  seq_no_ = 0;
  const QString stored = readStoreText(QLatin1String(kTrackingDeviceIdKey));
  if (!stored.isEmpty()) {
    device_id_ = stored;
    return;
  }
  QString host = qEnvironmentVariable("COMPUTERNAME");
  if (host.isEmpty()) host = qEnvironmentVariable("HOSTNAME");
  if (host.isEmpty()) host = QStringLiteral("unknown");
  device_id_ = makeDeviceId(host, osVersion());
  appStore().write(QLatin1String(kTrackingDeviceIdKey), device_id_);
}

QJsonObject EventEnricher::enrich(const QJsonObject& event, const QDateTime& now) {
  const std::optional<Photog> photog = Photog::getFromLocal();
  const QDateTime utc = now.toUTC();
  const qint64 seq = seq_no_++;
  QJsonObject out;
  out.insert(QStringLiteral("event_id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
  out.insert(QStringLiteral("event_time"), utc.toMSecsSinceEpoch());
  out.insert(QStringLiteral("event_date"), QStringLiteral("%1-%2-%3")
                                               .arg(utc.date().year())
                                               .arg(utc.date().month(), 2, 10, QLatin1Char('0'))
                                               .arg(utc.date().day(), 2, 10, QLatin1Char('0')));
  out.insert(QStringLiteral("device_id"), device_id_);
  out.insert(QStringLiteral("session_id"), session_id_);
  out.insert(QStringLiteral("app_version"), readStoreText(QStringLiteral("versionName")));
  out.insert(QStringLiteral("platform"), readStoreText(QStringLiteral("platform")));
  out.insert(QStringLiteral("os_version"), osVersion());
  out.insert(QStringLiteral("locale"), QLocale::system().name());
  out.insert(QStringLiteral("seq_no"), seq);
  const bool staff = photog && photog->staff;
  out.insert(QStringLiteral("actor_type"), !photog ? QString() : staff ? QStringLiteral("staff") : QStringLiteral("photog"));
  out.insert(QStringLiteral("actor_id"), !photog ? QString() : QString::number(staff ? photog->staff->id : photog->id));
  out.insert(QStringLiteral("owner_photog_id"), photog ? QString::number(photog->id) : QString());
  out.insert(QStringLiteral("session_token"), QString());
  out.insert(QStringLiteral("login_mode"),
             !photog ? QString() : staff ? QStringLiteral("staff_code_login") : QStringLiteral("code_login"));
  for (auto it = event.constBegin(); it != event.constEnd(); ++it) out.insert(it.key(), it.value());
  return out;
}

}  // namespace zv
