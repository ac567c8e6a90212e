// Photos the stand-in detector of the group-photo import finds faces on,
// a camera RAW photo, and the stand-in models themselves (no test library).
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>

#include <cstdlib>

#include "dng_writer.h"
#include "stand_in_model_files.h"

namespace zv::testing_support {

// Writes the stand-in models of the import into `dir` (once per process).
inline QString importStandInModelsDir(const QString& dir) {
  static const QString made = writeStandInModels(dir);
  return made;
}

inline const char* const kImportStandInModels[] = {"face_detection", "face_recognition", "face_quality",
                                                   "landmark_106",   "eye_classifier",   "face_mesh"};

// A dark 800 × 600 picture with two red squares, the stand-in detector's
// faces; `shift` moves the first square so that photos differ.
inline QImage groupPhotoImage(int shift) {
  QImage img(800, 600, QImage::Format_RGB32);
  img.fill(QColor(20, 20, 20));
  QPainter p(&img);
  p.fillRect(120 + shift * 40, 200, 64, 64, QColor(255, 0, 0));
  p.fillRect(600, 400, 64, 64, QColor(255, 0, 0));
  p.end();
  return img;
}

// groupPhotoImage(shift) as a JPEG.
inline QString writeGroupPhoto(const QString& dir, const QString& name, int shift) {
  const QString path = dir + QLatin1Char('/') + name;
  if (!groupPhotoImage(shift).save(path, "JPEG", 92)) std::abort();
  return path;
}

// A small camera RAW file (DNG) without faces.
inline QString writeDng(const QString& dir, const QString& name) {
  const std::vector<uint8_t> bytes = DngWriter().write(256, 192);
  const QString path = dir + QLatin1Char('/') + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) std::abort();
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return path;
}

}  // namespace zv::testing_support
