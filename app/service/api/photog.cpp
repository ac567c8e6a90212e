/*
 * Converts the account between JSON and the struct, and keeps the stored copy apart from its
 * session token. saveToLocal gives the token to the vault and writes the record with a null in its
 * place; getFromLocal joins the two again. It takes the token from the vault's memory cache, so
 * until the vault has loaded, a record may come back without one. The readers at the end accept
 * loosely typed values and fall back to 0 or nullopt on text they cannot parse.
 */
#include "service/api/photog.h"

#include "service/api/json_readers.h"
#include "storage/key_value_store.h"
#include "service/api/session_token_vault.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>

namespace zv {

using namespace json;

namespace {

// Chooses by presence, not by usefulness: a first key that is present wins even when its value
// cannot be parsed later, and the second is then not looked at.
QJsonValue firstPresent(const QJsonObject& o, const char* key, const char* fallbackKey) {
  const QJsonValue v = o.value(QLatin1String(key));
  return isAbsent(v) ? o.value(QLatin1String(fallbackKey)) : v;
}

}  // namespace

Photog Photog::fromJson(const QJsonObject& o) {
  Photog p;
  p.id = reqInt(o, QStringLiteral("id"));
  p.sessionToken = optText(o, QStringLiteral("sessionToken"));
  p.mobileNum = reqText(o, QStringLiteral("mobileNum"));
  p.mobileNumPrefix = optText(o, QStringLiteral("mobileNumPrefix"));
  p.avatar = reqText(o, QStringLiteral("avatar"));
  p.nickname = reqText(o, QStringLiteral("nickname"));
  p.gender = optInt(o, QStringLiteral("gender"));
  p.type = optInt(o, QStringLiteral("type"));
  p.province = optText(o, QStringLiteral("province"));
  p.city = optText(o, QStringLiteral("city"));
  p.cityNew = optText(o, QStringLiteral("cityNew"));
  p.address = optText(o, QStringLiteral("address"));
  p.location = optText(o, QStringLiteral("location"));
  p.redBookId = optText(o, QStringLiteral("redBookId"));
  p.years = optInt(o, QStringLiteral("years"));
  p.intro = optText(o, QStringLiteral("intro"));
  p.contactNum = optText(o, QStringLiteral("contactNum"));
  // No value becomes 1, the same as the struct's default; a 0 that was sent is kept.
  p.showContactNum = optInt(o, QStringLiteral("showContactNum")).value_or(1);
  p.wxQrCode = optText(o, QStringLiteral("wxQrCode"));
  p.showWxQrCode = optInt(o, QStringLiteral("showWxQrCode")).value_or(1);
  p.infoCover = reqText(o, QStringLiteral("infoCover"));
  p.platform = reqText(o, QStringLiteral("platform"));
  p.storage = reqInt(o, QStringLiteral("storage"));
  p.storageUsed = reqInt(o, QStringLiteral("storageUsed"));
  p.lastUpdateTime = reqIntOrNumericText(o, QStringLiteral("lastUpdateTime"));
  p.createTime = reqIntOrNumericText(o, QStringLiteral("createTime"));
  p.wallet = Wallet::fromJson(reqObject(o, QStringLiteral("wallet")));
  p.level = Level::fromJson(reqObject(o, QStringLiteral("level")));
  p.levelEndTime = optIntOrNumericText(o, QStringLiteral("levelEndTime"));
  if (auto staff = optObject(o, QStringLiteral("staff"))) p.staff = Staff::fromJson(*staff);
  // These three members may arrive under either spelling. toJson writes only the first one, so a
  // stored record is read back through the first key.
  p.isAiSeed = readFlag(firstPresent(o, "isAiSeed", "is_ai_seed"));
  p.aiSeedSince = readString(firstPresent(o, "aiSeedSince", "ai_seed_since"));
  p.aiSeedDay = readInt(firstPresent(o, "aiSeedDay", "ai_seed_day"));
  return p;
}

QJsonObject Photog::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id);
  // Null even when the struct holds a token. Whoever writes this form must pass the token to the
  // vault separately, as saveToLocal does, or it is lost with the struct.
  o.insert(QStringLiteral("sessionToken"), QJsonValue());
  o.insert(QStringLiteral("mobileNum"), mobileNum);
  o.insert(QStringLiteral("mobileNumPrefix"), orNull(mobileNumPrefix));
  o.insert(QStringLiteral("avatar"), avatar);
  o.insert(QStringLiteral("nickname"), nickname);
  o.insert(QStringLiteral("gender"), orNull(gender));
  o.insert(QStringLiteral("type"), orNull(type));
  o.insert(QStringLiteral("province"), orNull(province));
  o.insert(QStringLiteral("city"), orNull(city));
  o.insert(QStringLiteral("cityNew"), orNull(cityNew));
  o.insert(QStringLiteral("address"), orNull(address));
  o.insert(QStringLiteral("location"), orNull(location));
  o.insert(QStringLiteral("redBookId"), orNull(redBookId));
  o.insert(QStringLiteral("years"), orNull(years));
  o.insert(QStringLiteral("intro"), orNull(intro));
  o.insert(QStringLiteral("contactNum"), orNull(contactNum));
  o.insert(QStringLiteral("showContactNum"), showContactNum);
  o.insert(QStringLiteral("wxQrCode"), orNull(wxQrCode));
  o.insert(QStringLiteral("showWxQrCode"), showWxQrCode);
  o.insert(QStringLiteral("infoCover"), infoCover);
  o.insert(QStringLiteral("platform"), platform);
  o.insert(QStringLiteral("storage"), storage);
  o.insert(QStringLiteral("storageUsed"), storageUsed);
  o.insert(QStringLiteral("lastUpdateTime"), lastUpdateTime);
  o.insert(QStringLiteral("createTime"), createTime);
  o.insert(QStringLiteral("wallet"), wallet.toJson());
  o.insert(QStringLiteral("level"), level.toJson());
  o.insert(QStringLiteral("levelEndTime"), orNull(levelEndTime));
  // Both branches are made a QJsonValue so the conditional has one type; a missing staff is stored
  // as null.
  o.insert(QStringLiteral("staff"), staff ? QJsonValue(staff->toJson()) : QJsonValue());
  o.insert(QStringLiteral("isAiSeed"), isAiSeed);
  o.insert(QStringLiteral("aiSeedSince"), orNull(aiSeedSince));
  o.insert(QStringLiteral("aiSeedDay"), orNull(aiSeedDay));
  return o;
}

std::optional<Photog> Photog::getFromLocal() {
  KeyValueStore& store = appStore();
  const QJsonValue stored = store.read(QLatin1String(kPhotogKey));
  if (isAbsent(stored)) return std::nullopt;
  std::optional<Photog> photog;
  if (stored.isObject()) {
    try {
      // A throw leaves `photog` empty, so a record that fails to parse shares the removal below
      // with an entry that is not an object.
      photog = fromJson(stored.toObject());
    } catch (const std::exception& e) {
      qDebug().noquote() << "[Photog] stored account unreadable:" << e.what();
    }
  }
  if (!photog) {
    // With the entry gone, the next call returns at the absent check instead of failing on the
    // same data again.
    store.remove(QLatin1String(kPhotogKey));
    return std::nullopt;
  }
  SessionTokenVault& vault = SessionTokenVault::instance();
  if (photog->sessionToken && !photog->sessionToken->isEmpty()) {
    // An entry written with its token in the clear: move the token out.
    vault.store(*photog->sessionToken);
    // toJson nulls the token, so this rewrite takes it out of the store while the returned record
    // still carries it. The next call finds no token in the entry and asks the vault.
    store.write(QLatin1String(kPhotogKey), photog->toJson());
  } else {
    const QString token = vault.token();
    // An empty cache becomes an unset token, so callers of this function see one form of "no
    // token".
    photog->sessionToken = token.isEmpty() ? std::nullopt : std::optional<QString>(token);
  }
  return photog;
}

void Photog::saveToLocal(const Photog& photog) {
  KeyValueStore& store = appStore();
  // A record without a token passes on an empty string, which the vault persists as an erase.
  // Saving such a record therefore drops the token kept so far; a caller that wants to stay logged
  // in must copy it into the record first.
  SessionTokenVault::instance().store(photog.sessionToken.value_or(QString()));
  store.write(QLatin1String(kPhotogKey), photog.toJson());
}

std::optional<qint64> Photog::displayAiSeedDay(const QDate& today) const {
  // A day number of 1 or more in the record wins. A missing, zero or negative one is replaced by a
  // count from `aiSeedSince`.
  if (aiSeedDay && *aiSeedDay >= 1) return aiSeedDay;
  return dayCountSince(aiSeedSince, today);
}

// Integers pass through unchanged, so the result is not limited to 0 and 1. Text is trimmed and
// compared without case: " TRUE " gives 1, "12" gives 12, and "yes" gives 0 because it is not a
// number.
qint64 Photog::readFlag(const QJsonValue& v) {
  if (v.isBool()) return v.toBool() ? 1 : 0;
  if (isInteger(v)) return v.toInteger();
  if (isAbsent(v)) return 0;
  const QString text = anyAsText(v).trimmed().toLower();
  if (text == QLatin1String("true")) return 1;
  if (text == QLatin1String("false")) return 0;
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  return ok ? n : 0;
}

// Text of nothing but spaces counts as missing, and other text comes back trimmed.
std::optional<QString> Photog::readString(const QJsonValue& v) {
  if (isAbsent(v)) return std::nullopt;
  const QString text = anyAsText(v).trimmed();
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Unlike readFlag, this keeps an unreadable value apart from a real 0: " 7 " gives 7, "0" gives 0,
// while "7.5" and "abc" give nullopt.
std::optional<qint64> Photog::readInt(const QJsonValue& v) {
  if (isInteger(v)) return v.toInteger();
  if (isAbsent(v)) return std::nullopt;
  bool ok = false;
  const qint64 n = anyAsText(v).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<qint64> Photog::dayCountSince(const std::optional<QString>& text, const QDate& today) {
  if (!text || text->isEmpty()) return std::nullopt;
  QDateTime when = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!when.isValid()) when = QDateTime::fromString(*text, Qt::ISODate);
  // The conversion to local time comes before the date is taken, so the day follows the user's
  // calendar: 20:00 UTC seen from UTC+8 is 04:00 on the next day.
  QDate date = when.isValid() ? when.toLocalTime().date() : QDate::fromString(*text, Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  const qint64 d = date.daysTo(today);
  // The start date itself is day 1. Started on the 1st with today the 3rd, `d` is 2 and the result
  // 3; on the start date it is 1, and a start in the future gives nullopt.
  return d > 0 ? std::optional<qint64>(d + 1) : (d == 0 ? std::optional<qint64>(1) : std::nullopt);
}

}  // namespace zv
