#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QVector>

#include <optional>

// The engine's portrait-matting and ID-photo operations, each encoding its
// arguments in the operation's wire order. Only PortraitMattingService calls
// them. Each throws EngineStateError at once while the engine is not bound;
// failures reach the future as EngineException with the engine's text.

// The background run: the first colour (drawn only when all three channels
// are given), the second colour of a gradient, and the gradient geometry
// (an angle for a linear gradient, else centre and radius for a radial one).
struct MattingBackgroundArgs {
  std::optional<quint8> r, g, b, r2, g2, b2;
  std::optional<double> centerX, centerY, radius, linearAngle;
};

// The subject's shift in pixels of the rendered image and its scale.
struct MattingSubjectArgs {
  std::optional<double> offsetX, offsetY, scale;
};

// The ID-photo crop in source pixels; applies only with all four values.
// The photo size's printed millimetres, when it has them, set the
// resolution a single exported photo declares (sheets carry their own).
struct MattingCropArgs {
  std::optional<double> x, y, width, height;
  std::optional<double> printWidthMm, printHeightMm;
};

// One print sheet: sizes in pixels, one corner per tile.
struct MattingSheetArgs {
  quint32 paperWidth = 0, paperHeight = 0, targetWidth = 0, targetHeight = 0;
  bool photoRotated = false;
  QVector<qint32> tileXs, tileYs;
  bool cropLines = false;
};

// PackedRgba bytes (u32 LE width, height, then RGBA pixels).
QFuture<QByteArray> portraitMattingCompositePreviewFromRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                                            const MattingBackgroundArgs& background,
                                                            const MattingSubjectArgs& subject);
QFuture<QString> portraitMattingImage(const QString& inputPath, const QString& outputPath, quint32 quality,
                                      const MattingBackgroundArgs& background, std::optional<double> edgeAdjust,
                                      const MattingSubjectArgs& subject, const MattingCropArgs& crop);
QFuture<QString> portraitMattingLayoutExport(const QString& inputPath, const QString& outputPath, quint32 quality,
                                             std::optional<double> edgeAdjust, const MattingSubjectArgs& subject,
                                             const MattingCropArgs& crop, const MattingBackgroundArgs& background,
                                             const MattingSheetArgs& sheet, quint32 dpi);
// PackedRgba bytes of the cut-out at preview size.
QFuture<QByteArray> portraitMattingPreview(const QString& imagePath, quint32 quality, std::optional<quint32> maxSide,
                                           const MattingBackgroundArgs& background, std::optional<double> edgeAdjust);
// JPEG file bytes.
QFuture<QByteArray> portraitMattingRenderIdPhotoTileJpegFromRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                                                 quint32 quality, const MattingSubjectArgs& subject,
                                                                 const MattingCropArgs& crop,
                                                                 const MattingBackgroundArgs& background,
                                                                 quint32 targetWidth, quint32 targetHeight, quint32 dpi);
QFuture<QString> releasePortraitMatting();
