#include "data/pick_photo/pp_json_lists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <vector>

namespace zv {

namespace {

std::optional<QJsonArray> parseArray(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  return doc.array();
}

QString textOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return QStringLiteral("null");
  }
}

}  // namespace

std::optional<QString> ppEncodeIdList(const QSet<qint64>& ids) {
  if (ids.isEmpty()) return std::nullopt;
  std::vector<qint64> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  QStringList parts;
  parts.reserve(qsizetype(sorted.size()));
  for (qint64 id : sorted) parts << QString::number(id);
  return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QSet<qint64> ppDecodeIdList(const std::optional<QString>& text) {
  const std::optional<QJsonArray> array = parseArray(text);
  if (!array) return {};
  QSet<qint64> ids;
  for (const QJsonValue& v : *array) {
    if (!v.isDouble()) return {};
    ids.insert(qint64(v.toDouble()));
  }
  return ids;
}

std::optional<QString> ppEncodeServices(const QStringList& services) {
  if (services.isEmpty()) return std::nullopt;
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(services)).toJson(QJsonDocument::Compact));
}

QStringList ppDecodeServices(const std::optional<QString>& text) {
  const std::optional<QJsonArray> array = parseArray(text);
  QStringList out;
  if (!array) return out;
  for (const QJsonValue& v : *array) out << textOf(v);
  return out;
}

}  // namespace zv
