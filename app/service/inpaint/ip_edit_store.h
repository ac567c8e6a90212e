#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

#include "service/inpaint/ip_edit_data.h"

class InpaintService;

namespace zv {


// The per-photo files of an inpaint project: "edits/<id>.json" (the
// strokes) and "cache/preview_<id>.jpg" (the last inpainted preview).
// Writes and reads of one photo's files run on a worker one after another
// in the order they were asked for, so the newest save is the one left on
// disk; each edit file is written whole to a temporary file and renamed, so
// a crash leaves the older file, never half of one.
class IpEditStore {
 public:
  static QString editJsonPath(const QString& projectPath, qint64 imageId);
  static QString previewCachePath(const QString& projectPath, qint64 imageId);

  // Writes the file, or deletes it when there are no strokes and no
  // preview. Fails with FileSystemError.
  static QFuture<void> saveEditData(QString projectPath, qint64 imageId, IpImageEditData data);
  // None when missing, unreadable or malformed; the file is left as it is.
  static QFuture<std::optional<IpImageEditData>> loadEditData(QString projectPath, qint64 imageId);
  // The engine encodes the RGBA rows as the preview JPEG at quality 98;
  // its errors fail the future.
  static QFuture<QString> savePreviewFromRgba(InpaintService& service, QString projectPath, qint64 imageId,
                                              QByteArray rgba, int width, int height);
  static QFuture<std::optional<QByteArray>> loadPreviewJpegBytes(QString projectPath, qint64 imageId);
  static QFuture<void> deletePreviewCache(QString projectPath, qint64 imageId);
  // The edit file, then the preview.
  static QFuture<void> deleteImageFiles(QString projectPath, qint64 imageId);

  // Tests: runs on the worker before each edit-file write.
  static void setBeforeWriteForTesting(std::function<void(const QString& path)> hook);
};

}  // namespace zv
