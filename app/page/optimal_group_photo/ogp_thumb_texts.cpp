/*
 * Builds the two texts a thumbnail shows: a short file name and a five-line info text that reuses
 * that name in its first line. These are free functions that keep no state beyond one shared
 * pattern.
 */
#include "page/optimal_group_photo/ogp_thumb_texts.h"

#include "utils/small/common_util.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace zv::ogp {

QString ogpThumbFileName(const QString& path) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  // Empty pieces are kept, so the split yields at least one piece and constLast() has something to
  // take; a path ending in a slash gives an empty name.
  return path.split(separators).constLast();
}

QString ogpShownFileName(const OgpImageModel& image) {
  return ogpThumbFileName(image.sourcePath && !image.sourcePath->isEmpty() ? *image.sourcePath : image.path);
}

QString formatOgpImageInfo(const OgpImageModel& image, OgpThumbFlags flags) {
  const QString unknown = QStringLiteral("未知");
  const QString size = image.width && image.height ? QStringLiteral("%1 x %2").arg(*image.width).arg(*image.height)
                                                   : unknown;
  const QString bytes = image.fileSize ? CommonUtil::getFileSize(*image.fileSize) : unknown;
  QStringList status{flags.edited ? QStringLiteral("已编辑") : QStringLiteral("原图")};
  // Best base wins when both flags are set, so the status has at most two parts, as in "已编辑 /
  // 最佳底图".
  if (flags.bestBase) {
    status << QStringLiteral("最佳底图");
  } else if (flags.fewestIssues) {
    status << QStringLiteral("瑕疵最少");
  }
  return QStringList{QStringLiteral("文件名：") + ogpShownFileName(image), QStringLiteral("尺寸：") + size,
                     QStringLiteral("大小：") + bytes, QStringLiteral("状态：") + status.join(QStringLiteral(" / ")),
                     QStringLiteral("路径：") + image.path}
      .join(QLatin1Char('\n'));
}

}  // namespace zv::ogp
