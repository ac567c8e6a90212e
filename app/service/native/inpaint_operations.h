#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <vector>

#include "zorvik/bridge/records.hpp"

// The engine's inpaint operations in their wire order. InpaintService calls
// them, and the group photo saves its previews through the last. Each but
// the last throws EngineStateError at once while the engine is not bound;
// failures reach the future as EngineException with the engine's text.

QFuture<QString> inpaintImage(const QString& inputPath, const std::vector<zv::bridge::InpaintStroke>& strokes,
                              const QString& outputPath, quint32 quality);
// PackedRgba at the preview's work size.
QFuture<QByteArray> inpaintPreview(const QString& imagePath, const std::vector<zv::bridge::InpaintStroke>& strokes);
// RGBA rows from byte [pixelsAt] of [rgba] on (past a PackedRgba header,
// say). Called from a worker: an engine not bound fails the future.
QFuture<QString> inpaintSavePreviewRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                        const QString& outputPath, quint32 quality, qsizetype pixelsAt = 0);
