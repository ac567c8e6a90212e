// The shoots the pick walks open: 24-megapixel photos of a skin-coloured
// oval on a backdrop whose hue turns from one photo to the next, named as a
// camera names them.
#pragma once

#include <QColor>
#include <QDir>
#include <QLatin1Char>
#include <QSize>
#include <QString>

#include <functional>

#include "real_size_photo_files.h"

namespace zv::e2e {

struct SkinOvalShoot {
  int count = 6;
  // Degrees the backdrop's hue turns per photo, and its saturation and value.
  int hueStep = 47;
  int saturation = 110;
  int value = 150;
  float grain = 2;
  // QString::arg pattern of the file names, its number padded to [digits].
  QString name = QStringLiteral("DSC_%1.jpg");
  int digits = 4;
  int quality = 88;
  // The size of photo [i]; the camera's landscape frame when empty.
  std::function<QSize(int i)> size;
};

// Writes [shoot] into [folder] (made when missing), photo i with grain seed
// i + 1; false at the first photo that cannot be written.
inline bool writeSkinOvalShoot(const QString& folder, const SkinOvalShoot& shoot) {
  QDir().mkpath(folder);
  for (int i = 0; i < shoot.count; ++i) {
    const QColor backdrop = QColor::fromHsv((i * shoot.hueStep) % 360, shoot.saturation, shoot.value);
    const QImage image = testing_support::realSizeSkinOvalPhoto(
        backdrop, shoot.grain, quint32(i + 1), shoot.size ? shoot.size(i) : testing_support::kRealSize);
    const QString file = shoot.name.arg(i + 1, shoot.digits, 10, QLatin1Char('0'));
    if (!testing_support::writeRealSizeJpeg(image, QDir(folder).filePath(file), shoot.quality)) return false;
  }
  return true;
}

}  // namespace zv::e2e
