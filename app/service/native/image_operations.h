#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>

// Engine image utilities from the application's side. Each throws
// EngineStateError at once while the engine is not bound; failures reach the
// future as EngineException with the engine's text.

#include "zorvik/bridge/records.hpp"

// Displayed (orientation-corrected) size of an image file.
using ImageDimensions = zv::bridge::ImageDimensions;

// The area of the source (logical pixels) that a region-crop JPEG shows, and
// the JPEG's own pixel size: JPEG pixel (u, v) lies at
// (originX + u * regionWidth / jpegWidth, originY + v * regionHeight /
// jpegHeight) in the source.
using GprCropRegionJpegResult = zv::bridge::GprCropRegionJpegResult;

// Puts the source's EXIF (orientation reset) into a JPEG file; the two
// optional pixel sizes are always sent absent.
QFuture<void> copyExifToJpegFromSource(const QString& sourcePath, const QString& jpegPath);

// Cuts a region (image pixels) of a picture into a JPEG file at quality 95.
QFuture<GprCropRegionJpegResult> cropImageRegionToJpeg(const QString& imagePath, double x, double y, double width,
                                                       double height, const QString& outputPath);

// A JPEG developed from a camera RAW file, no larger than maxSide.
QFuture<QByteArray> decodeCameraRawPreviewJpeg(const QString& rawPath, quint32 maxSide, quint8 quality);

// A camera RAW file developed for the retouch preview, no larger than
// maxSide, as the preview block of a colour-only preview session: width and
// height (u32, little-endian), then RGBA rows, made into a picture by
// `picture` where the reply arrives, off the interface thread, without a
// copy of the block first. The session, under the id given (one no photo
// has), is released once the picture is made; its development stays with
// the engine for the photo's own session.
QFuture<QImage> developCameraRawPreviewPicture(const QString& rawPath, qint64 sessionId, quint32 maxSide,
                                               std::function<QImage(QByteArrayView)> picture);

// The preview JPEG stored in a camera RAW file (a small developed one when
// the file has none).
QFuture<QByteArray> extractCameraRawEmbeddedJpeg(const QString& rawPath);

// The 16:9 centre of a picture as a 400-pixel JPEG at quality 85.
QFuture<QByteArray> generateCenterCropThumbnail(const QString& imagePath);

QFuture<ImageDimensions> getImageDimensions(const QString& imagePath);

// JPEG bytes of the picture within maxSide, with its EXIF carried over.
QFuture<QByteArray> resizeImage(const QString& imagePath, quint32 maxSide, quint8 quality);

// A pick thumbnail within maxSide with the project's watermark drawn on it;
// an empty settings text gives a plain thumbnail. Fails when the settings
// asked for a watermark that could not be drawn.
QFuture<QByteArray> resizePickThumbWithWatermark(const QString& imagePath, quint32 maxSide, quint8 quality,
                                                 const QString& watermarkJson);
