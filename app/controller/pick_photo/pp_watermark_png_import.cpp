#include "controller/pick_photo/pp_watermark_png_import.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QtConcurrent>

namespace zv {

PpWatermarkPngImport ppImportWatermarkPngNow(const QString& source, const QString& folder) {
  PpWatermarkPngImport out;
  const QFileInfo info(source);
  if (!info.isFile()) {
    out.failure = QStringLiteral("无法读取水印图片：") + QDir::toNativeSeparators(source);
    return out;
  }
  if (info.size() > kPpWatermarkPngMaxBytes) {
    out.refusal = QStringLiteral("PNG 大小不能超过 200KB");
    return out;
  }
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    out.failure = QStringLiteral("无法读取水印图片：") + QDir::toNativeSeparators(source);
    return out;
  }
  // The bytes checked are the bytes written, even if the file grows meanwhile.
  QByteArray bytes = in.read(kPpWatermarkPngMaxBytes + 1);
  if (bytes.size() > kPpWatermarkPngMaxBytes) {
    out.refusal = QStringLiteral("PNG 大小不能超过 200KB");
    return out;
  }
  // By the bytes, not the name: the engine reads them as PNG.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  if (QImageReader::imageFormat(&buffer) != "png" || reader.read().isNull()) {
    out.refusal = QStringLiteral("不是有效的 PNG 图片");
    return out;
  }
  if (!QDir().mkpath(folder)) {
    out.failure = QStringLiteral("无法创建水印文件夹：") + QDir::toNativeSeparators(folder);
    return out;
  }
  // Written beside the old image and renamed over it: a failed copy leaves
  // the old one in place, never none.
  const QString target = QDir(folder).filePath(QLatin1String(kPpWatermarkPngName));
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    out.failure = QStringLiteral("无法复制水印图片到：") + QDir::toNativeSeparators(folder);
    return out;
  }
  out.copiedPath = target;
  return out;
}

QFuture<PpWatermarkPngImport> ppImportWatermarkPng(const QString& source, const QString& folder) {
  return QtConcurrent::run([source, folder] { return ppImportWatermarkPngNow(source, folder); });
}

}  // namespace zv
