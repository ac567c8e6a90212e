// The common part of every usage event: ids, time, installation, account.
// The session token is never copied into an event: the upload's request
// headers authenticate it.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace zv {

inline constexpr const char* kTrackingDeviceIdKey = "tracking_device_id";

class EventEnricher {
 public:
  // New session id, sequence 0, device id (made and stored when missing).
  void init();
  // The common part followed by the event's members. Throws
  // StorageNotOpenError before the storage is open.
  QJsonObject enrich(const QJsonObject& event, const QDateTime& now = QDateTime::currentDateTimeUtc());

  const QString& sessionId() const { return session_id_; }
  const QString& deviceId() const { return device_id_; }
  qint64 seqNo() const { return seq_no_; }

  // "d_" and the first 16 hex digits of SHA-256 of host_windows_osversion.
  static QString makeDeviceId(const QString& hostName, const QString& osVersion);
  static QString osVersion();

 private:
  QString session_id_;
  QString device_id_;
  qint64 seq_no_ = 0;
};

}  // namespace zv
