// The logged-in account. The stored form (storage key `photog`) never holds a
// password, the session token or payment account names: the token lives in
// the SessionTokenVault.
#pragma once

#include "service/api/account_parts.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zv {

inline constexpr const char* kPhotogKey = "photog";

struct Photog {
  qint64 id = 0;
  std::optional<QString> sessionToken;
  QString mobileNum;
  std::optional<QString> mobileNumPrefix;
  QString avatar;
  QString nickname;
  std::optional<qint64> gender;
  std::optional<qint64> type;
  std::optional<QString> province;
  std::optional<QString> city;
  std::optional<QString> cityNew;
  std::optional<QString> address;
  std::optional<QString> location;
  std::optional<QString> redBookId;
  std::optional<qint64> years;
  std::optional<QString> intro;
  std::optional<QString> contactNum;
  qint64 showContactNum = 1;
  std::optional<QString> wxQrCode;
  qint64 showWxQrCode = 1;
  QString infoCover;
  QString platform;
  qint64 storage = 0;
  qint64 storageUsed = 0;
  qint64 lastUpdateTime = 0;
  qint64 createTime = 0;
  Wallet wallet;
  Level level;
  std::optional<qint64> levelEndTime;
  std::optional<Staff> staff;
  qint64 isAiSeed = 0;
  std::optional<QString> aiSeedSince;
  std::optional<qint64> aiSeedDay;

  // Throws ApiTypeError on a member of the wrong type. A `password` member is
  // ignored.
  static Photog fromJson(const QJsonObject& o);
  // The stored form: `sessionToken` is written as null.
  QJsonObject toJson() const;

  // The stored account, its token taken from the vault; nullopt when none is
  // stored or the entry is unreadable (which removes it). Throws
  // StorageNotOpenError before the storage is open.
  static std::optional<Photog> getFromLocal();
  // Stores the record and hands its token to the vault.
  static void saveToLocal(const Photog& photog);

  std::optional<qint64> displayAiSeedDay(const QDate& today = QDate::currentDate()) const;

  static qint64 readFlag(const QJsonValue& v);
  static std::optional<QString> readString(const QJsonValue& v);
  static std::optional<qint64> readInt(const QJsonValue& v);
  static std::optional<qint64> dayCountSince(const std::optional<QString>& text, const QDate& today);
};

}  // namespace zv
