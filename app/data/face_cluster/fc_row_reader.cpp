#include "data/face_cluster/fc_row_reader.h"

#include "utils/data_errors.h"

#include <QMetaType>

namespace zv::fc {

namespace {

const QVariant* present(const QVariantMap& row, const char* column) {
  auto it = row.constFind(QLatin1String(column));
  if (it == row.constEnd() || !it->isValid() || it->isNull()) return nullptr;
  return &*it;
}

bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void typeError(const char* column) {
  throw StateError(QStringLiteral("列 %1 缺失或类型不符").arg(QLatin1String(column)));
}

}  // namespace

qint64 requireInt(const QVariantMap& row, const char* column) {
  const QVariant* v = present(row, column);
  if (!v || !isInteger(*v)) typeError(column);
  return v->toLongLong();
}

double requireReal(const QVariantMap& row, const char* column) {
  const QVariant* v = present(row, column);
  if (!v || !(v->typeId() == QMetaType::Double || v->typeId() == QMetaType::Float || isInteger(*v))) {
    typeError(column);
  }
  return v->toDouble();
}

QString requireText(const QVariantMap& row, const char* column) {
  const QVariant* v = present(row, column);
  if (!v || v->typeId() != QMetaType::QString) typeError(column);
  return v->toString();
}

std::optional<qint64> optInt(const QVariantMap& row, const char* column) {
  const QVariant* v = present(row, column);
  if (!v) return std::nullopt;
  if (!isInteger(*v)) typeError(column);
  return v->toLongLong();
}

std::optional<double> optReal(const QVariantMap& row, const char* column) {
  const QVariant* v = present(row, column);
  if (!v) return std::nullopt;
  if (!(v->typeId() == QMetaType::Double || v->typeId() == QMetaType::Float || isInteger(*v))) typeError(column);
  return v->toDouble();
}

std::optional<QString> optText(const QVariantMap& row, const char* column) {
  const QVariant* v = present(row, column);
  if (!v) return std::nullopt;
  if (v->typeId() != QMetaType::QString) typeError(column);
  return v->toString();
}

std::optional<QByteArray> optBlob(const QVariantMap& row, const char* column) {
  const QVariant* v = present(row, column);
  if (!v) return std::nullopt;
  if (v->typeId() != QMetaType::QByteArray) typeError(column);
  return v->toByteArray();
}

std::optional<JoinedImageKeys> joinedImageKeys(const QVariantMap& row) {
  std::optional<qint64> imageId = optInt(row, "img_id");
  if (!imageId) imageId = optInt(row, "image_id");
  const std::optional<QString> path = optText(row, "image_path");
  const std::optional<qint64> projectId = optInt(row, "project_id");
  if (!imageId || !path || !projectId) return std::nullopt;
  return JoinedImageKeys{*imageId, *path, *projectId};
}

}  // namespace zv::fc
