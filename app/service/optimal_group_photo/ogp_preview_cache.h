#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace zv::ogp {

// Where the files derived from a group-photo project's photos lie inside
// its folder, and the pixel size in which a photo is previewed.

QString ogpFusedPreviewPath(const QString& projectFolder, qint64 imageId);
QString ogpBakedImagePath(const QString& projectFolder, qint64 imageId);
QString ogpBakedImageTempPath(const QString& projectFolder, qint64 imageId);
// The baked base when that file exists, else `sourcePath`.
QString ogpWorkBaseImagePath(const QString& projectFolder, qint64 imageId, const QString& sourcePath);
QString ogpRetouchStrokesPath(const QString& projectFolder, qint64 imageId);
// The retouched preview older versions kept beside the strokes file.
QString ogpRetouchPreviewPath(const QString& projectFolder, qint64 imageId);
QString ogpLegacyAiRetouchPreviewPath(const QString& projectFolder, qint64 imageId);
// The fused preview when it exists, else the baked base when it exists,
// else `path` unchanged.
QString ogpPreviewDisplayPath(const QString& projectFolder, qint64 imageId, const QString& path);
// The relative path of an AI-edit patch is ogpAiInpaintPatchRelPath of the
// AI-edit repository.
// "底图.png" for a PNG source, "底图.jpeg" for a .jpeg one, else "底图.jpg".
QString ogpMaterialPackBaseImagePath(const QString& folder, const QString& sourcePath);
// `<project>/cache/raw_<first 16 hex of SHA-256 of the normalised path>.jpg`.
QString ogpRawWorkingJpegPath(const QString& projectFolder, const QString& rawPath);

// The long side is limited to the larger of 3000 and half the long side and
// never enlarged; sides below 1 count as 1.
QSizeF ogpPreviewContentSize(qint64 width, qint64 height);
// Of the logical size; a missing width counts 800, a missing height 600.
QSizeF ogpFusedPreviewDisplayCacheSize(std::optional<qint64> width, std::optional<qint64> height);
// Twice the width, clamped to 400 .. the preview long-side limit.
int ogpFusedPreviewEvictDetailWidthPx(std::optional<qint64> width, std::optional<qint64> height);

}  // namespace zv::ogp
