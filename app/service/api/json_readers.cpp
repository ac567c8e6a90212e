/*
 * Checks the kind of a reply member before converting it, so that a wrong type becomes an
 * ApiTypeError instead of Qt's silent default. The "opt" readers test for absence and then call
 * their "req" twin, which keeps each kind check in one place. anyAsText() is the lenient exception
 * and accepts every kind.
 */
#include "service/api/json_readers.h"

#include "service/api/api_error.h"

#include <QJsonDocument>

#include <cmath>

namespace zv::json {

namespace {

// With key "id" and "int" the message reads "id: expected int". Being noreturn, it may stand as
// the last statement of a reader that returns a value.
[[noreturn]] void fail(const QString& key, const char* expected) {
  throw ApiTypeError(QStringLiteral("%1: expected %2").arg(key, QString::fromLatin1(expected)));
}

std::optional<qint64> parseDecimal(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace

bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

bool isInteger(const QJsonValue& v) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  // The limit is 2^53, below which a double holds each whole number exactly. 3.0 passes; 3.5 and
  // 1e16 do not.
  return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15;
}

qint64 reqInt(const QJsonObject& o, const QString& key) {
  // A missing key gives an undefined value, which fails the check below just as a wrong kind does.
  const QJsonValue v = o.value(key);
  if (!isInteger(v)) fail(key, "int");
  return v.toInteger();
}

std::optional<qint64> optInt(const QJsonObject& o, const QString& key) {
  if (isAbsent(o.value(key))) return std::nullopt;
  return reqInt(o, key);
}

QString reqText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) fail(key, "text");
  return v.toString();
}

std::optional<QString> optText(const QJsonObject& o, const QString& key) {
  if (isAbsent(o.value(key))) return std::nullopt;
  return reqText(o, key);
}

// 42 and " 42 " both give 42; an empty text, "4.2" and a number with a fraction throw.
qint64 reqIntOrNumericText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (isInteger(v)) return v.toInteger();
  if (v.isString()) {
    if (auto n = parseDecimal(v.toString())) return *n;
  }
  fail(key, "int or numeric text");
}

std::optional<qint64> optIntOrNumericText(const QJsonObject& o, const QString& key) {
  if (isAbsent(o.value(key))) return std::nullopt;
  return reqIntOrNumericText(o, key);
}

QJsonObject reqObject(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isObject()) fail(key, "object");
  return v.toObject();
}

std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key) {
  if (isAbsent(o.value(key))) return std::nullopt;
  return reqObject(o, key);
}

bool reqBool(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isBool()) fail(key, "boolean");
  return v.toBool();
}

QString anyAsText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // Has to come before the double case, which prints six significant digits: 1700000000000 would
  // turn into "1.7e+12" there.
  if (isInteger(v)) return QString::number(v.toInteger());
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return {};
}

// The whole list is checked before it is returned, so callers may use toObject() on each entry
// without a test. A null entry throws too.
QJsonArray objectList(const QJsonValue& v, const QString& what) {
  if (!v.isArray()) fail(what, "list");
  const QJsonArray a = v.toArray();
  for (const QJsonValue& e : a) {
    if (!e.isObject()) fail(what, "list of objects");
  }
  return a;
}

}  // namespace zv::json
