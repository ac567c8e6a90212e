#pragma once

// Real-size photos for the application's tests: a scene painted at a
// camera's size with a sensor's grain, written as JPEG, PNG or the RAW
// stand-in (real_size_photo.h holds the parts without Qt).

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSize>
#include <QString>

#include <functional>

#include "real_size_photo.h"

namespace zv::testing_support {

inline constexpr QSize kRealSize{int(kRealSizeWidth), int(kRealSizeHeight)};

// [paint] draws the scene on a canvas of [size]; [grain] levels of sensor
// grain (0: none, for scenes whose flat colours a stand-in model looks for).
inline QImage paintRealSizePhoto(const std::function<void(QPainter&, const QSize&)>& paint, float grain = 0,
                                 quint32 seed = 1, QSize size = kRealSize) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    paint(p, size);
  }
  addSensorGrain(image.bits(), uint32_t(image.width()), uint32_t(image.height()), std::size_t(image.bytesPerLine()), 4,
                 grain, seed);
  return image;
}

// A camera-sized scene: a warm gradient with a dark disc left of the middle
// and a sensor's grain, so the encoders work as on a photo.
inline QImage realSizeScenePhoto(int hue) {
  return paintRealSizePhoto(
      [hue](QPainter& p, const QSize& size) {
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor::fromHsv(hue, 80, 150));
        g.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 60, 230));
        p.fillRect(QRect(QPoint(0, 0), size), g);
        p.setBrush(QColor(30, 30, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(1000, 1200, 1600, 1600));
      },
      2.0f, quint32(hue));
}

// A portrait stand-in: [ground] with a skin-toned oval over the middle third
// and [grain] levels of sensor grain.
inline QImage realSizeSkinOvalPhoto(QColor ground, float grain, quint32 seed, QSize size = kRealSize) {
  return paintRealSizePhoto(
      [ground](QPainter& p, const QSize& s) {
        p.fillRect(QRect(QPoint(0, 0), s), ground);
        p.setBrush(QColor(0xE8, 0xC0, 0x9A));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(s.width() / 3, s.height() / 4, s.width() / 3, s.height() / 2));
      },
      grain, seed, size);
}

inline QByteArray realSizeJpegBytes(const QImage& image, int quality) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", quality)) return {};
  return jpeg;
}

inline bool writeRealSizeJpeg(const QImage& image, const QString& path, int quality) {
  return image.save(path, "JPG", quality);
}

// Qt maps PNG quality 80 to zlib's level 1: a grainy 24-megapixel fixture
// then takes a third of the time to write that level 4 (quality 50) took,
// in a file a fifth larger that decodes the same way.
inline bool writeRealSizePng(const QImage& image, const QString& path, int quality = 80) {
  return image.save(path, "PNG", quality);
}

// The RAW stand-in (a DNG, bright left half, dark right half) at [size].
inline bool writeRealSizeRaw(const QString& path, QSize size = kRealSize) {
  const std::vector<uint8_t> raw = realSizeRaw(uint32_t(size.width()), uint32_t(size.height()));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(raw.data()), qint64(raw.size())) == qint64(raw.size());
}

}  // namespace zv::testing_support
