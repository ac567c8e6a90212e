/*
 * Reads the account's invite codes leniently and asks for new ones. listCodes() turns each object
 * in `data` into an item through the tolerant number and date readers, then sorts the items; a
 * value that cannot be read becomes a default and does not fail the list.
 */
#include "service/api/invite_service.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace zv {

using namespace json;

// Fractions are rounded, so 1.5 gives 2, and the text " 12 " gives 12. Text such as "1.5" or "abc"
// gives nullopt.
std::optional<qint64> InviteCodeItem::asInt(const QJsonValue& v) {
  if (isAbsent(v)) return std::nullopt;
  if (isInteger(v)) return v.toInteger();
  if (v.isDouble()) return std::llround(v.toDouble());
  bool ok = false;
  const qint64 n = anyAsText(v).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Only a positive whole number counts, as a number or as text: 1700000000000 is true, while 0,
// "null" and a date text are false.
bool InviteCodeItem::isTruthyUseTime(const QJsonValue& v) {
  if (isAbsent(v)) return false;
  const QString text = anyAsText(v).trimmed();
  if (text.isEmpty() || text == QLatin1String("null")) return false;
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  return ok && n > 0;
}

std::optional<QDateTime> InviteCodeItem::parseMillisOrIso(const QJsonValue& v) {
  std::optional<qint64> millis;
  if (isAbsent(v)) return std::nullopt;
  if (isInteger(v)) {
    millis = v.toInteger();
  } else if (v.isDouble()) {
    millis = std::llround(v.toDouble());
  } else if (v.isString()) {
    const QString text = v.toString().trimmed();
    if (text.isEmpty() || text == QLatin1String("null")) return std::nullopt;
    // ISO comes first and a millisecond count is tried only when that fails, so "1700000000000"
    // takes the second path. An ISO date is returned as parsed, without the conversion to local
    // time below.
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (iso.isValid()) return iso;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    millis = n;
  } else {
    return std::nullopt;
  }
  if (*millis <= 0) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*millis).toLocalTime();
}

InviteCodeItem InviteCodeItem::fromJson(const QJsonObject& o) {
  InviteCodeItem item;
  item.code = anyAsText(o.value(QStringLiteral("code")));
  const std::optional<qint64> status = asInt(o.value(QStringLiteral("status")));
  // Either sign is enough: status 0 with a useTime of 1700000000000 still counts as used.
  item.used = (status && *status == 1) || isTruthyUseTime(o.value(QStringLiteral("useTime")));
  item.createTime = parseMillisOrIso(o.value(QStringLiteral("createTime")))
                        .value_or(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
  return item;
}

QFuture<ApiResult<QList<InviteCodeItem>>> InviteService::listCodes() {
  return getData(QStringLiteral("/invite/code/list")).then([](const QJsonObject& reply) {
    return ApiResult<QList<InviteCodeItem>>::fromJson(reply, [](const QJsonValue& data) {
      QList<InviteCodeItem> items;
      // A `data` of another kind gives an empty list, and entries that are not objects are
      // dropped, unlike with json::objectList(), which throws.
      if (!data.isArray()) return items;
      for (const QJsonValue& e : data.toArray()) {
        if (e.isObject()) items << InviteCodeItem::fromJson(e.toObject());
      }
      // Stable, so codes with equal times, among them those that fell back to the epoch, keep the
      // order of the reply.
      std::stable_sort(items.begin(), items.end(),
                       [](const InviteCodeItem& a, const InviteCodeItem& b) { return a.createTime > b.createTime; });
      return items;
    });
  });
}

QFuture<QJsonObject> InviteService::generateCodes() { return postData(QStringLiteral("/invite/code"), {}); }

}  // namespace zv
