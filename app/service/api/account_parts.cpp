/*
 * Converts the parts of an account record between JSON and their structs. Each fromJson reads
 * field by field, with the req readers for what must be present and the opt readers for what may
 * be missing. The toJson functions use the same keys and write null for an empty optional. Some
 * fields are only checked or deliberately not written, so a record can hold less after being
 * stored and read again.
 */
#include "service/api/account_parts.h"

#include "service/api/json_readers.h"

#include <QJsonArray>

namespace zv {

using namespace json;

Staff Staff::fromJson(const QJsonObject& o) {
  Staff s;
  s.id = reqInt(o, QStringLiteral("id"));
  s.gid = reqInt(o, QStringLiteral("gid"));
  s.mobileNum = reqText(o, QStringLiteral("mobileNum"));
  s.mobileNumPrefix = optText(o, QStringLiteral("mobileNumPrefix"));
  s.avatar = reqText(o, QStringLiteral("avatar"));
  s.nickname = reqText(o, QStringLiteral("nickname"));
  // Missing roles become an empty text, so toJson writes "" for them and not null.
  s.roles = optText(o, QStringLiteral("roles")).value_or(QString());
  s.seatId = optInt(o, QStringLiteral("seatId"));
  // Both times may come as a number or as a text of digits; toJson writes them back as numbers.
  s.lastUpdateTime = reqIntOrNumericText(o, QStringLiteral("lastUpdateTime"));
  s.createTime = reqIntOrNumericText(o, QStringLiteral("createTime"));
  return s;
}

QJsonObject Staff::toJson() const {
  return {{"id", id},
          {"gid", gid},
          {"mobileNum", mobileNum},
          {"mobileNumPrefix", orNull(mobileNumPrefix)},
          {"avatar", avatar},
          {"nickname", nickname},
          {"roles", roles},
          {"seatId", orNull(seatId)},
          {"lastUpdateTime", lastUpdateTime},
          {"createTime", createTime}};
}

// Keeps nothing: the readers are called for the exception they throw when a field is missing or
// has the wrong type.
void LevelPrice::checkJson(const QJsonObject& o) {
  reqInt(o, QStringLiteral("id"));
  reqInt(o, QStringLiteral("levelId"));
  reqText(o, QStringLiteral("title"));
  reqInt(o, QStringLiteral("price"));
  reqInt(o, QStringLiteral("priceOld"));
  reqInt(o, QStringLiteral("time"));
}

Level Level::fromJson(const QJsonObject& o) {
  Level l;
  l.id = reqInt(o, QStringLiteral("id"));
  l.type = reqInt(o, QStringLiteral("type"));
  l.title = reqText(o, QStringLiteral("title"));
  l.tag = reqText(o, QStringLiteral("tag"));
  l.logo = optText(o, QStringLiteral("logo"));
  l.cover = optText(o, QStringLiteral("cover"));
  l.color = optText(o, QStringLiteral("color"));
  l.rights = optText(o, QStringLiteral("rights"));
  l.storage = reqInt(o, QStringLiteral("storage"));
  l.rate = reqInt(o, QStringLiteral("rate"));
  l.orderNum = reqInt(o, QStringLiteral("orderNum"));
  l.isDefault = reqInt(o, QStringLiteral("isDefault"));
  // A missing flag becomes 0 and is written back as 0, so the two cases cannot be told apart after
  // reading.
  l.isSeed = optInt(o, QStringLiteral("isSeed")).value_or(0);
  l.isRecommend = optInt(o, QStringLiteral("isRecommend")).value_or(0);
  l.recTitle = optText(o, QStringLiteral("recTitle"));
  // Both values are read for their type check and then dropped; toJson does not write them either.
  optText(o, QStringLiteral("gradient"));
  optText(o, QStringLiteral("desc"));
  const QJsonValue prices = o.value(QStringLiteral("priceList"));
  // A level may come without prices, but one bad entry fails the whole level: a priceList of [1]
  // throws, because 1 is not an object.
  if (!isAbsent(prices)) {
    for (const QJsonValue& p : objectList(prices, QStringLiteral("priceList"))) LevelPrice::checkJson(p.toObject());
  }
  return l;
}

QJsonObject Level::toJson() const {
  return {{"id", id},         {"type", type},         {"title", title},
          {"tag", tag},       {"logo", orNull(logo)}, {"cover", orNull(cover)},
          {"color", orNull(color)}, {"rights", orNull(rights)}, {"storage", storage},
          {"rate", rate},     {"orderNum", orderNum}, {"isDefault", isDefault},
          {"isSeed", isSeed}, {"isRecommend", isRecommend}, {"recTitle", orNull(recTitle)}};
}

// The amounts are required. The payment names and ids have to stay optional, because toJson writes
// null for them and a stored wallet comes back without them.
Wallet Wallet::fromJson(const QJsonObject& o) {
  Wallet w;
  w.photogId = reqInt(o, QStringLiteral("photogId"));
  w.rate = optInt(o, QStringLiteral("rate"));
  w.subMchid = optText(o, QStringLiteral("subMchid"));
  w.account = optText(o, QStringLiteral("account"));
  w.name = optText(o, QStringLiteral("name"));
  w.accountAlipay = optText(o, QStringLiteral("accountAlipay"));
  w.nameAlipay = optText(o, QStringLiteral("nameAlipay"));
  w.income = reqInt(o, QStringLiteral("income"));
  w.withdraw = reqInt(o, QStringLiteral("withdraw"));
  w.balance = reqInt(o, QStringLiteral("balance"));
  w.balanceFroze = reqInt(o, QStringLiteral("balanceFroze"));
  return w;
}

// Payment account names and merchant ids are kept in memory for screens
// that show them, never written to the settings file.
QJsonObject Wallet::toJson() const {
  // A default QJsonValue is null, so these keys stay in the object without their values. A new
  // field that identifies a payment account must be written the same way.
  return {{"photogId", photogId}, {"rate", orNull(rate)}, {"subMchid", QJsonValue()},
          {"account", QJsonValue()}, {"name", QJsonValue()}, {"accountAlipay", QJsonValue()},
          {"nameAlipay", QJsonValue()}, {"income", income}, {"withdraw", withdraw},
          {"balance", balance}, {"balanceFroze", balanceFroze}};
}

PhotogSimple PhotogSimple::fromJson(const QJsonObject& o) {
  PhotogSimple p;
  p.id = reqInt(o, QStringLiteral("id"));
  p.avatar = reqText(o, QStringLiteral("avatar"));
  p.nickname = reqText(o, QStringLiteral("nickname"));
  p.mobileNum = optText(o, QStringLiteral("mobileNum"));
  return p;
}

MobileNumPrefix MobileNumPrefix::fromJson(const QJsonObject& o) {
  // The values are assigned by position, so their order must match the order of the struct's
  // members; both are texts, and a swap would still compile.
  return {reqText(o, QStringLiteral("prefix")), reqText(o, QStringLiteral("name"))};
}

}  // namespace zv
