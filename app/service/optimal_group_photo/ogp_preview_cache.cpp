/*
 * Builds the paths of the files derived from a project's photos and computes the pixel sizes of
 * their previews. Most paths come from the folder and image id alone; the display and work-base
 * lookups also check the disk, so their answer changes as files appear or go. The size functions
 * share one long-side limit, which keeps preview size and eviction width consistent.
 */
#include "service/optimal_group_photo/ogp_preview_cache.h"

#include "utils/app_paths.h"
#include "utils/import_path_filter.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zv::ogp {

namespace {

// Only joins the text; the folder is not created here, so writers must make sure it exists.
QString previewFile(const QString& projectFolder, const QString& name) {
  return projectFolder + QStringLiteral("/.ogp_preview/") + name;
}

// Integer halving: 5999 gives 2999 and so 3000, while 8000 gives 4000. A long side up to 3000
// never exceeds its limit.
qint64 previewLongSideLimit(qint64 longSide) { return std::max<qint64>(3000, longSide / 2); }

}  // namespace

QString ogpFusedPreviewPath(const QString& projectFolder, qint64 imageId) {
  return previewFile(projectFolder, QStringLiteral("fused_%1.jpg").arg(imageId));
}

QString ogpBakedImagePath(const QString& projectFolder, qint64 imageId) {
  return previewFile(projectFolder, QStringLiteral("baked_%1.jpg").arg(imageId));
}

QString ogpBakedImageTempPath(const QString& projectFolder, qint64 imageId) {
  return previewFile(projectFolder, QStringLiteral("baked_%1.tmp.jpg").arg(imageId));
}

// Skips the fused preview, unlike ogpPreviewDisplayPath, so work starts from the baked base even
// when a fused file exists.
QString ogpWorkBaseImagePath(const QString& projectFolder, qint64 imageId, const QString& sourcePath) {
  const QString baked = ogpBakedImagePath(projectFolder, imageId);
  return QFileInfo::exists(baked) ? baked : sourcePath;
}

QString ogpRetouchStrokesPath(const QString& projectFolder, qint64 imageId) {
  return previewFile(projectFolder, QStringLiteral("retouch_strokes_%1.json").arg(imageId));
}

QString ogpRetouchPreviewPath(const QString& projectFolder, qint64 imageId) {
  return previewFile(projectFolder, QStringLiteral("retouch_%1.jpg").arg(imageId));
}

QString ogpLegacyAiRetouchPreviewPath(const QString& projectFolder, qint64 imageId) {
  return previewFile(projectFolder, QStringLiteral("ai_retouch_%1.jpg").arg(imageId));
}

QString ogpPreviewDisplayPath(const QString& projectFolder, qint64 imageId, const QString& path) {
  const QString fused = ogpFusedPreviewPath(projectFolder, imageId);
  if (QFileInfo::exists(fused)) return fused;
  const QString baked = ogpBakedImagePath(projectFolder, imageId);
  if (QFileInfo::exists(baked)) return baked;
  return path;
}

QString ogpMaterialPackBaseImagePath(const QString& folder, const QString& sourcePath) {
  // The base is written as PNG or JPEG only, so other extensions would lie;
  // a name whose only dot comes first has no extension, as the engine reads it.
  const QString name = QFileInfo(sourcePath).fileName();
  // The test for > 0 covers both no dot (-1) and a leading dot (0); "IMG" and ".png" therefore
  // both end up as jpg.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString ext = dot > 0 ? name.mid(dot + 1).toLower() : QString();
  if (ext != QLatin1String("png") && ext != QLatin1String("jpeg")) ext = QStringLiteral("jpg");
  return folder + QStringLiteral("/底图.") + ext;
}

QString ogpRawWorkingJpegPath(const QString& projectFolder, const QString& rawPath) {
  // Normalising before hashing gives different spellings of one path the same file, while equal
  // names in different folders stay apart.
  const QByteArray digest =
      QCryptographicHash::hash(normalizeImportPath(rawPath).toUtf8(), QCryptographicHash::Sha256).toHex();
  return normalizeImportPath(AppPaths::ipProjectCacheDir(projectFolder) + QStringLiteral("/raw_") +
                             QString::fromLatin1(digest.left(16)) + QStringLiteral(".jpg"));
}

QSizeF ogpPreviewContentSize(qint64 width, qint64 height) {
  const qint64 w = std::max<qint64>(1, width);
  const qint64 h = std::max<qint64>(1, height);
  const qint64 longSide = std::max(w, h);
  const qint64 limit = previewLongSideLimit(longSide);
  if (longSide <= limit) return QSizeF(double(w), double(h));
  // 4000 x 3000 has a limit of 3000, so s = 0.75 and the result is 3000 x 2250.
  const double s = double(limit) / double(longSide);
  const double pw = std::clamp<double>(std::round(double(w) * s), 1.0, double(limit));
  // A thin photo could round to nothing: for 6001 x 1 the scale is 3000 / 6001, just under 0.5,
  // and the height rounds to 0 before being raised to 1.
  const double ph = std::max(1.0, std::round(double(h) * s));
  return QSizeF(pw, ph);
}

QSizeF ogpFusedPreviewDisplayCacheSize(std::optional<qint64> width, std::optional<qint64> height) {
  return ogpPreviewContentSize(width.value_or(800), height.value_or(600));
}

int ogpFusedPreviewEvictDetailWidthPx(std::optional<qint64> width, std::optional<qint64> height) {
  const qint64 w = std::max<qint64>(1, width.value_or(800));
  const qint64 h = std::max<qint64>(1, height.value_or(600));
  const qint64 limit = previewLongSideLimit(std::max(w, h));
  // The limit is at least 3000, so the bounds cannot cross. A width of 150 doubles to 300 and is
  // raised to 400; 6000 doubles to 12000 and is cut to 3000.
  return int(std::clamp<qint64>(2 * w, 400, limit));
}

}  // namespace zv::ogp
