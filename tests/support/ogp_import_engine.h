// The real engine with the generated stand-in models of the group-photo
// import, and photos the stand-in detector finds faces on.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>

#include "dng_writer.h"
#include "engine_call_waits.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

namespace zv::testing_engine {

// Binds the engine once per process and loads the import's stand-in models.
inline void bindEngineWithImportStandIns() {
  static const bool done = [] {
    const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/ogp_import_models");
    QDir().mkpath(dir);
    const int rc = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ZV_SOURCE_DIR) + QStringLiteral("/engine/src/common/inference/testing/make_test_models.py"), dir});
    if (rc != 0) std::abort();
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* id : {"face_detection", "face_recognition", "face_quality", "landmark_106", "eye_classifier",
                           "face_mesh"}) {
      await(loadModel(QString::fromLatin1(id), dir + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()));
    }
    return true;
  }();
  (void)done;
}

// A dark 800 × 600 JPEG with two red squares, the stand-in detector's faces;
// `shift` moves the first square so that photos differ.
inline QString writeGroupPhoto(const QString& dir, const QString& name, int shift) {
  QImage img(800, 600, QImage::Format_RGB32);
  img.fill(QColor(20, 20, 20));
  QPainter p(&img);
  p.fillRect(120 + shift * 40, 200, 40, 40, QColor(255, 0, 0));
  p.fillRect(600, 400, 40, 40, QColor(255, 0, 0));
  p.end();
  const QString path = dir + QLatin1Char('/') + name;
  if (!img.save(path, "JPEG", 92)) std::abort();
  return path;
}

// A small camera RAW file (DNG) without faces.
inline QString writeDng(const QString& dir, const QString& name) {
  const std::vector<uint8_t> bytes = testing_support::DngWriter().write(256, 192);
  const QString path = dir + QLatin1Char('/') + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) std::abort();
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return path;
}

}  // namespace zv::testing_engine
