/*
 * Converts the size record to and from its JSON form. Reading is all or nothing: each value has to
 * pass integerOf, and a record is handed out only when the whole object fits, so callers never see
 * part of a damaged one.
 */
#include "service/model/model_metadata.h"

#include <QJsonValue>
#include <QMetaType>
#include <QVariant>

namespace zv {

namespace {
const QString kFileSizes = QStringLiteral("fileSizes");

// The JSON reader keeps integers apart from fractions: 3 is an integer,
// 3.0 and 3.5 are not.
std::optional<qint64> integerOf(const QJsonValue& value) {
  // isDouble() is true for whole numbers too, so the type of the variant below has to tell them
  // apart.
  if (!value.isDouble()) return std::nullopt;
  const QVariant v = value.toVariant();
  if (v.typeId() != QMetaType::LongLong) return std::nullopt;
  return v.toLongLong();
}
}  // namespace

std::optional<ModelMetadata> ModelMetadata::fromJson(const QJsonObject& object) {
  ModelMetadata out;
  if (!object.contains(kFileSizes)) return out;
  const QJsonValue sizes = object.value(kFileSizes);
  if (!sizes.isObject()) return std::nullopt;
  const QJsonObject map = sizes.toObject();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const std::optional<qint64> size = integerOf(it.value());
    if (!size) return std::nullopt;
    out.fileSizes.insert(it.key(), *size);
  }
  return out;
}

QJsonObject ModelMetadata::toJson() const {
  QJsonObject map;
  for (auto it = fileSizes.begin(); it != fileSizes.end(); ++it) map.insert(it.key(), it.value());
  return QJsonObject{{kFileSizes, map}};
}

}  // namespace zv
