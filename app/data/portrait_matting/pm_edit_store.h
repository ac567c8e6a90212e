#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSet>
#include <QString>

#include <optional>

namespace zv {

// One cached cut-out preview: 8-bit RGBA, rows top first, alpha the matte.
struct PmPreviewCache {
  int width = 0;
  int height = 0;
  QByteArray rgba;
};

// The preview cache files of a matting project, in its "cache" folder:
// "preview_<id>.png" per photo (and an older "foreground_<id>.bin" that is
// only ever deleted). Whether a file is current is the photo row's to say,
// not the file's. Everything but previewCachePath runs on a worker thread.
class PmEditStore {
 public:
  static QString cacheDir(const QString& projectPath);
  static QString previewCachePath(const QString& projectPath, qint64 imageId);
  // The photo id a cache file name belongs to; none for other names.
  static std::optional<qint64> cacheFileImageId(const QString& fileName);

  // Written whole or not at all; a failure leaves the older file and is
  // only logged.
  static QFuture<void> savePreviewCache(QString projectPath, qint64 imageId, int width, int height, QByteArray rgba);
  // None when the file is missing, unreadable or not width x height x 4.
  static QFuture<std::optional<PmPreviewCache>> loadPreviewCache(QString projectPath, qint64 imageId);
  // Fails with FileSystemError when a file stays.
  static QFuture<void> deletePreviewCache(QString projectPath, qint64 imageId);
  static QFuture<void> deleteImageFiles(QString projectPath, qint64 imageId) {
    return deletePreviewCache(std::move(projectPath), imageId);
  }
  // Deletes the cache files of photos not in `ids` (direct entries only);
  // stops at the first file that cannot be deleted.
  static QFuture<void> pruneOrphanCaches(QString projectPath, QSet<qint64> ids);
};

}  // namespace zv
