// Checks of the reference photos of a region edit before they are read and
// uploaded: existence, per-file size by model, format, and for Nano Banana
// the total. Results are user messages; nothing here throws.
#pragma once

#include "service/ai_image/ai_image_model_preset.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

inline constexpr qint64 kAiInpaintReferenceTotalMaxBytes = 41943040;  // 40 MiB, Nano Banana only
inline constexpr int kAiInpaintMaxReferences = 15;

qint64 aiInpaintReferenceMaxBytesFor(AiImageModelPreset preset);
// "50MB" or "15MB".
QString aiInpaintReferenceMaxMbLabel(AiImageModelPreset preset);
bool aiInpaintReferenceFormatSupported(const QByteArray& head);

std::optional<QString> validateAiInpaintReferenceBytes(const QByteArray& bytes, const QString& path,
                                                       AiImageModelPreset preset);
// File checks read at most 16 bytes, on a worker thread.
QFuture<std::optional<QString>> validateAiInpaintReferenceFile(const QString& path, AiImageModelPreset preset);
QFuture<std::optional<QString>> validateAiInpaintReferencePathList(const QStringList& paths, AiImageModelPreset preset);

struct AiInpaintReferenceFilterResult {
  QStringList accepted;
  QStringList rejected;  // messages
};
QFuture<AiInpaintReferenceFilterResult> filterAiInpaintReferencePaths(const QStringList& candidates, int maxCount,
                                                                      AiImageModelPreset preset);

}  // namespace zv
