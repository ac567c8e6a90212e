/*
 * Turns per-photo analysis results into one message that says why an import found no face. Each
 * photo is put into at most one group: processing error, faces too unclear, large photo with
 * nothing found, or no face. When one group holds all the photos it gets its own sentence;
 * otherwise the groups are listed with their counts. The error sentence quotes the first error,
 * shortened by the second function here.
 */
#include "service/optimal_group_photo/import/ogp_import_no_faces.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace zv::ogp {

namespace {

const QString kNoFaceText = QStringLiteral("没有检测到人脸，请使用含清晰正脸的照片");

}  // namespace

QString ogpShortProcessError(const QString& error, const QString& photoPath) {
  if (error.trimmed().isEmpty()) return QStringLiteral("未知错误");
  QString text = error;
  // Strips one prefix at most, so a nested stage stays readable: "找人脸失败: 处理异常: x" becomes "处理异常:
  // x".
  for (const QString& prefix : {QStringLiteral("找人脸失败: "), QStringLiteral("打开照片失败: "), QStringLiteral("处理异常: ")}) {
    if (text.startsWith(prefix)) {
      text = text.mid(prefix.size());
      break;
    }
  }
  const QString name = photoPath.isEmpty() ? QString() : QFileInfo(photoPath).fileName();
  if (!photoPath.isEmpty()) {
    // The decoder names the whole path; the file name follows the reason.
    for (const QString& form : {photoPath, QDir::toNativeSeparators(photoPath)}) {
      // The form with the leading space goes first, or "解码器 /p/a.jpg: 原因" would keep a stray space
      // before the colon.
      text.replace(QLatin1Char(' ') + form, QString());
      text.replace(form, QString());
    }
    text = text.trimmed();
    // An error that began with the path now begins with the colon that followed it.
    if (text.startsWith(QLatin1Char(':'))) text = text.mid(1).trimmed();
  }
  if (text.isEmpty()) text = QStringLiteral("未知错误");
  // The limit counts UTF-16 units of the reason; the ellipsis and the file name come on top of it.
  if (text.size() > 80) text = text.left(80) + QStringLiteral("…");
  return name.isEmpty() ? text : text + QStringLiteral("（") + name + QStringLiteral("）");
}

QString explainOgpImportNoFaces(const std::vector<bridge::ImageFaceResult>& analysed) {
  const int n = int(analysed.size());
  if (n == 0) return kNoFaceText;
  int errors = 0, unclear = 0, tooSmall = 0, noFace = 0;
  QString firstError, firstErrorPath;
  for (const bridge::ImageFaceResult& r : analysed) {
    // A blank error counts as no error, so such a photo is judged by its detection data.
    const QString error = r.error ? QString::fromStdString(*r.error).trimmed() : QString();
    if (!error.isEmpty()) {
      if (errors++ == 0) {
        firstError = error;
        firstErrorPath = QString::fromStdString(r.path);
      }
    } else if (!r.detectDiag) {
      // Without detection data a photo that has faces joins no group, and neither does one whose
      // diagnosis kept a face. Such photos still count in n, so the single-group sentences below
      // cannot apply.
      if (r.faces.empty()) ++noFace;
    } else if (r.detectDiag->detectedCount > 0 && r.detectDiag->keptCount == 0) {
      ++unclear;
    } else if (r.detectDiag->detectedCount == 0) {
      const quint32 longSide = std::max(r.imageWidth.value_or(0), r.imageHeight.value_or(0));
      // Small faces are suspected only if the long side reaches 3000 pixels and no tiled detection
      // ran; a 6000 pixel photo that was searched in tiles counts as plain no face.
      if (!r.detectDiag->tiledDetection && longSide >= 3000) ++tooSmall;
      else ++noFace;
    }
  }
  if (errors == n) {
    return QStringLiteral("照片处理失败：") + ogpShortProcessError(firstError, firstErrorPath) +
           QStringLiteral("。请检查照片是否损坏，或可用运行内存是否足够");
  }
  if (unclear == n) return QStringLiteral("已检测到人脸，但均未达到清晰度要求，请换用更清晰、正面的照片");
  if (tooSmall == n) {
    return QStringLiteral("照片中未检测到人脸。照片分辨率较高，若人脸在画面中占比过小可能未能检出，请换用人脸更大、更清晰的照片");
  }
  if (noFace == n) return QStringLiteral("照片中未检测到人脸，请使用含清晰正脸的照片");
  QStringList parts;
  if (errors > 0) parts << QStringLiteral("%1 张处理异常").arg(errors);
  if (unclear > 0) parts << QStringLiteral("%1 张人脸不够清晰").arg(unclear);
  // Large photos with nothing found count as no face; small faces are only
  // the likely reason.
  if (tooSmall + noFace > 0) {
    parts << (tooSmall > 0 ? QStringLiteral("%1 张未检测到人脸（其中 %2 张分辨率较高，人脸可能过小）").arg(tooSmall + noFace).arg(tooSmall)
                           : QStringLiteral("%1 张未检测到人脸").arg(noFace));
  }
  // Reached when no photo fell into a group, for example a single photo with two faces and no
  // diagnosis.
  if (parts.isEmpty()) return kNoFaceText;
  return QStringLiteral("导入的 %1 张照片中：").arg(n) + parts.join(QStringLiteral("，")) +
         QStringLiteral("。请换用人脸更大、更清晰的照片");
}

}  // namespace zv::ogp
