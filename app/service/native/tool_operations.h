#pragma once

// Engine calls of the small image tools.

#include <QFuture>
#include <QString>
#include <QStringList>

#include "zorvik/bridge/records.hpp"

using BatchCompressResult = zv::bridge::BatchCompressResult;
using ImageToPdfParams = zv::bridge::ImageToPdfParams;

// One photo compressed into the folder, to a long edge (target 0) or to a
// target size in bytes (long edge 0). Ordinary failures come back in the
// result; encoding and writing failures fail the future.
QFuture<BatchCompressResult> compressToolImage(const QString& inputPath, const QString& outputDir,
                                               quint32 maxLongEdge, quint8 quality, quint64 targetBytes);

// The photos as one PDF at `output`, or one PDF each in the folder
// `output`; one progress item per photo. A failed export fails the stream
// with the engine's text, after the items already sent.
QFuture<zv::bridge::ClusterProgress> exportImagesToPdfWithProgress(const QStringList& paths, const QString& output,
                                                                  const ImageToPdfParams& params);

// One photo watermarked into `outputPath` (overwritten) by the settings
// text; fails with the engine's text.
QFuture<void> exportWatermarkToolImage(const QString& inputPath, const QString& outputPath, const QString& settingsJson);
