// The records nested in the account record and the small login records.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zv {

// A sub-account (staff member) acting for a photographer.
struct Staff {
  qint64 id = 0;
  qint64 gid = 0;
  QString mobileNum;
  std::optional<QString> mobileNumPrefix;
  QString avatar;
  QString nickname;
  QString roles;
  std::optional<qint64> seatId;
  qint64 lastUpdateTime = 0;
  qint64 createTime = 0;

  static Staff fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

struct Level {
  qint64 id = 0;
  qint64 type = 0;
  QString title;
  QString tag;
  std::optional<QString> logo;
  std::optional<QString> cover;
  std::optional<QString> color;
  std::optional<QString> rights;
  qint64 storage = 0;
  qint64 rate = 0;
  qint64 orderNum = 0;
  qint64 isDefault = 0;
  qint64 isSeed = 0;
  qint64 isRecommend = 0;
  std::optional<QString> recTitle;

  // Also checks `gradient`, `desc` and `priceList` without keeping them.
  static Level fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// Only checked: a price entry of a level.
struct LevelPrice {
  static void checkJson(const QJsonObject& o);
};

struct Wallet {
  qint64 photogId = 0;
  std::optional<qint64> rate;
  std::optional<QString> subMchid;
  std::optional<QString> account;
  std::optional<QString> name;
  std::optional<QString> accountAlipay;
  std::optional<QString> nameAlipay;
  qint64 income = 0;
  qint64 withdraw = 0;
  qint64 balance = 0;
  qint64 balanceFroze = 0;

  static Wallet fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// A photographer account that a sub-account may enter.
struct PhotogSimple {
  qint64 id = 0;
  QString avatar;
  QString nickname;
  std::optional<QString> mobileNum;

  static PhotogSimple fromJson(const QJsonObject& o);
};

struct MobileNumPrefix {
  QString prefix;
  QString name;

  static MobileNumPrefix fromJson(const QJsonObject& o);
};

}  // namespace zv
