#include "data/portrait_matting/pm_edit_store.h"

#include "utils/app_paths.h"
#include "utils/data_errors.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

const QRegularExpression& pmCacheNamePattern() {
  static const QRegularExpression re(QStringLiteral("^(?:preview_|foreground_)(\\d+)\\.(?:png|bin)$"));
  return re;
}

QString pmForegroundPath(const QString& projectPath, qint64 imageId) {
  return QDir(PmEditStore::cacheDir(projectPath)).filePath(QStringLiteral("foreground_%1.bin").arg(imageId));
}

void removePmCacheFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return;
  if (!file.remove()) throw FileSystemError(QStringLiteral("无法删除预览缓存: ") + path);
}

}  // namespace

QString PmEditStore::cacheDir(const QString& projectPath) { return AppPaths::ipProjectCacheDir(projectPath); }

QString PmEditStore::previewCachePath(const QString& projectPath, qint64 imageId) {
  return QDir(cacheDir(projectPath)).filePath(QStringLiteral("preview_%1.png").arg(imageId));
}

std::optional<qint64> PmEditStore::cacheFileImageId(const QString& fileName) {
  const QRegularExpressionMatch m = pmCacheNamePattern().match(fileName);
  if (!m.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 id = m.captured(1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

QFuture<void> PmEditStore::savePreviewCache(QString projectPath, qint64 imageId, int width, int height,
                                            QByteArray rgba) {
  return QtConcurrent::run([projectPath, imageId, width, height, rgba] {
    if (width <= 0 || height <= 0 || rgba.size() != qsizetype(width) * height * 4) return;
    AppPaths::ensurePmProjectSubdirs(projectPath);
    const QImage image(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4,
                       QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) return;
    const QString path = previewCachePath(projectPath, imageId);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
      qWarning().noquote() << QStringLiteral("保存抠图预览缓存失败: ") + path;
    }
  });
}

QFuture<std::optional<PmPreviewCache>> PmEditStore::loadPreviewCache(QString projectPath, qint64 imageId) {
  return QtConcurrent::run([projectPath, imageId]() -> std::optional<PmPreviewCache> {
    const QString path = previewCachePath(projectPath, imageId);
    if (!QFile::exists(path)) return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return std::nullopt;
    PmPreviewCache out{image.width(), image.height(), {}};
    const qsizetype row = qsizetype(out.width) * 4;
    out.rgba.resize(row * out.height);
    for (int y = 0; y < out.height; ++y) memcpy(out.rgba.data() + row * y, image.constScanLine(y), size_t(row));
    if (out.rgba.size() != qsizetype(out.width) * out.height * 4) return std::nullopt;
    return out;
  });
}

QFuture<void> PmEditStore::deletePreviewCache(QString projectPath, qint64 imageId) {
  return QtConcurrent::run([projectPath, imageId] {
    removePmCacheFile(previewCachePath(projectPath, imageId));
    removePmCacheFile(pmForegroundPath(projectPath, imageId));
  });
}

QFuture<void> PmEditStore::pruneOrphanCaches(QString projectPath, QSet<qint64> ids) {
  return QtConcurrent::run([projectPath, ids] {
    const QDir dir(cacheDir(projectPath));
    if (!dir.exists()) return;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
      const std::optional<qint64> id = cacheFileImageId(entry.fileName());
      if (id && !ids.contains(*id)) removePmCacheFile(entry.filePath());
    }
  });
}

}  // namespace zv
