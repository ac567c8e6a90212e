/*
 * Checks reference images against the limits of the chosen model and returns user messages, with
 * an empty optional meaning that a check passed. The three path functions run on a worker thread
 * and share checkReferenceFile, which looks at metadata first and then at the first bytes. The
 * bytes check applies the same size and format rules to loaded content on the calling thread, and
 * it also refuses empty content. Only Nano Banana has a limit on the combined size.
 */
#include "service/ai_image/ai_inpaint_reference_checks.h"

#include "service/ai_image/providers/ai_image_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

namespace zv {

namespace {

// A path ending in a slash has no file name, so the whole path is shown instead of a blank.
QString referenceDisplayName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.isEmpty() ? path : name;
}

// Switches to MB at exactly 1 MiB: 1048576 bytes give "1.0MB", while 1048575 bytes give
// "1024.0KB".
QString referenceSizeMbLabel(qint64 bytes) {
  if (bytes > 1048575) return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral("MB");
  return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
}

QString referenceTooLargeMessage(const QString& path, qint64 length, AiImageModelPreset preset) {
  return referenceDisplayName(path) + QStringLiteral("：体积 ") + referenceSizeMbLabel(length) + QStringLiteral("，超过 ") +
         aiInpaintReferenceMaxMbLabel(preset) + QStringLiteral(" 上限");
}

QString referenceFormatMessage(const QString& path) {
  return referenceDisplayName(path) + QStringLiteral("：格式不支持，请使用 JPG / PNG / WebP");
}

// The file's message and its length (blocking; worker threads only).
std::optional<QString> checkReferenceFile(const QString& path, AiImageModelPreset preset, qint64* length) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return referenceDisplayName(path) + QStringLiteral("：文件不存在");
  *length = info.size();
  // The size is tested before the file is opened, so an oversized file is never read. A file of
  // exactly the limit passes.
  if (*length > aiInpaintReferenceMaxBytesFor(preset)) return referenceTooLargeMessage(path, *length, preset);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return referenceDisplayName(path) + QStringLiteral("：文件无法读取");
  const QByteArray head = file.read(16);
  // An empty head is let through here, so a zero-length file passes;
  // validateAiInpaintReferenceBytes is the check that reports it.
  if (!head.isEmpty() && !aiInpaintReferenceFormatSupported(head)) return referenceFormatMessage(path);
  return std::nullopt;
}

}  // namespace

qint64 aiInpaintReferenceMaxBytesFor(AiImageModelPreset preset) {
  // 50 MiB for image2 and 15 MiB otherwise. Both are whole multiples of 1048576, which keeps the
  // integer division in the label below exact.
  return preset == AiImageModelPreset::image2 ? 52428800 : 15728640;
}

QString aiInpaintReferenceMaxMbLabel(AiImageModelPreset preset) {
  return QString::number(aiInpaintReferenceMaxBytesFor(preset) / 1048576) + QStringLiteral("MB");
}

bool aiInpaintReferenceFormatSupported(const QByteArray& head) { return aiImageIsJpegPngOrWebp(head); }

std::optional<QString> validateAiInpaintReferenceBytes(const QByteArray& bytes, const QString& path,
                                                       AiImageModelPreset preset) {
  if (bytes.isEmpty()) return referenceDisplayName(path) + QStringLiteral("：文件为空");
  if (bytes.size() > aiInpaintReferenceMaxBytesFor(preset)) return referenceTooLargeMessage(path, bytes.size(), preset);
  if (!aiInpaintReferenceFormatSupported(bytes)) return referenceFormatMessage(path);
  return std::nullopt;
}

QFuture<std::optional<QString>> validateAiInpaintReferenceFile(const QString& path, AiImageModelPreset preset) {
  // Path and preset are captured by value because the task can outlive the caller's arguments.
  return QtConcurrent::run([path, preset]() -> std::optional<QString> {
    qint64 length = 0;
    return checkReferenceFile(path, preset, &length);
  });
}

QFuture<std::optional<QString>> validateAiInpaintReferencePathList(const QStringList& paths, AiImageModelPreset preset) {
  // Stops at the first failing file or as soon as the running total passes the limit. A path
  // listed twice counts twice towards the total.
  return QtConcurrent::run([paths, preset]() -> std::optional<QString> {
    qint64 total = 0;
    for (const QString& path : paths) {
      qint64 length = 0;
      if (std::optional<QString> message = checkReferenceFile(path, preset, &length)) return message;
      if (preset != AiImageModelPreset::nanoBanana) continue;
      total += length;
      if (total > kAiInpaintReferenceTotalMaxBytes) {
        return QStringLiteral("参考图总体积超过 40MB，请减少张数或压缩图片");
      }
    }
    return std::nullopt;
  });
}

QFuture<AiInpaintReferenceFilterResult> filterAiInpaintReferencePaths(const QStringList& candidates, int maxCount,
                                                                      AiImageModelPreset preset) {
  return QtConcurrent::run([candidates, maxCount, preset] {
    AiInpaintReferenceFilterResult out;
    QSet<QString> seen;
    qint64 total = 0;
    for (const QString& path : candidates) {
      // Only accepted paths are in `seen`, so a repeat of an accepted path is skipped without a
      // message, while a repeat of a rejected one is checked and reported again.
      if (path.isEmpty() || seen.contains(path)) continue;
      // Testing the count first avoids touching the disk for files that could not be taken anyway.
      if (out.accepted.size() >= maxCount) {
        out.rejected << referenceDisplayName(path) + QStringLiteral("：已达参考图上限 %1 张").arg(maxCount);
        continue;
      }
      qint64 length = 0;
      if (std::optional<QString> message = checkReferenceFile(path, preset, &length)) {
        out.rejected << *message;
        continue;
      }
      if (preset == AiImageModelPreset::nanoBanana) {
        // A file that would break the total is left out of it, so a later, smaller one may still
        // fit: after 14 + 14 MB a third 14 MB is refused (42), but 10 MB would pass (38).
        if (total + length > kAiInpaintReferenceTotalMaxBytes) {
          out.rejected << referenceDisplayName(path) +
                              QStringLiteral("：加入后参考图总体会超过 40MB，请减少张数或压缩图片");
          continue;
        }
        total += length;
      }
      out.accepted << path;
      seen.insert(path);
    }
    return out;
  });
}

}  // namespace zv
