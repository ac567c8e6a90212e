#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

// The engine's face-restoration operations in their wire order. Only
// FaceRestorationService calls them. Each throws EngineStateError at once
// while the engine is not bound; failures reach the future as
// EngineException with the engine's text.

QFuture<QString> restoreFaceImage(const QString& inputPath, const QString& outputPath, bool centerFaceOnly,
                                  bool pasteByFaceShape, quint32 quality, double fidelity);
// PackedRgba bytes of the restored photo.
QFuture<QByteArray> restoreFacePreview(const QString& imagePath, bool centerFaceOnly, bool pasteByFaceShape,
                                       double fidelity, std::optional<quint32> maxSide);
QFuture<QString> releaseFaceRestoration();
