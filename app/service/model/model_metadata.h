// The size record of downloaded model files: the byte size each file must
// have, keyed by relative path ("antelopev2/glintr100_fp16.onnx").
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace zv {

struct ModelMetadata {
  QMap<QString, qint64> fileSizes;

  // {"fileSizes": {key: integer}}; a missing "fileSizes" is an empty map.
  // None when the object breaks that shape (a member of another type, a
  // value that is not an integer).
  static std::optional<ModelMetadata> fromJson(const QJsonObject& object);
  QJsonObject toJson() const;

  bool operator==(const ModelMetadata&) const = default;
};

}  // namespace zv
