// Photos for the face-restoration screens at a camera's real size: a soft
// colour ramp with faces the stand-in detector finds (saturated red
// squares, one face each at the 640-pixel detection scale), written as
// JPEG; and the stand-in models installed where the program looks for
// the restoration's files.
#pragma once

#include "model/model_test_env.h"
#include "real_size_photo_files.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>

namespace zv::testing_support {

// [faces] red squares of a fifteenth of the width in a row at a third of
// the height.
inline QImage restorationPortrait(int faces, QSize size = kRealSize) {
  return paintRealSizePhoto(
      [faces](QPainter& p, const QSize& s) {
        QLinearGradient ramp(0, 0, s.width(), s.height());
        ramp.setColorAt(0, QColor(70, 96, 150));
        ramp.setColorAt(1, QColor(130, 150, 150));
        p.fillRect(QRect(QPoint(0, 0), s), ramp);
        const int side = s.width() / 15;
        for (int i = 0; i < faces; ++i) {
          const int x = s.width() * (2 * i + 1) / (2 * faces) - side / 2;
          p.fillRect(QRect(x, s.height() / 3, side, side), QColor(255, 0, 0));
        }
      },
      0, 7, size);
}

// The restoration's model files from the generated stand-ins, under
// `modelsDir` by their catalogue names.
// `landmarks` names the stand-in behind the 106-point model.
inline bool installRestorationStandIns(const QString& modelsDir, bool withParsing,
                                       const QString& landmarks = QStringLiteral("landmark_106.onnx")) {
  const QString src = model_testing::onnxModelsDir();
  QList<QPair<QString, QString>> files{
      {QStringLiteral("antelopev2/scrfd_10g_bnkps_fp16.onnx"), QStringLiteral("face_detection.onnx")},
      {QStringLiteral("antelopev2/2d106det_fp16.onnx"), landmarks},
      {QStringLiteral("antelopev2/glintr100_fp16.onnx"), QStringLiteral("face_recognition.onnx")},
      {QStringLiteral("antelopev2/face_qa_fp16.onnx"), QStringLiteral("face_quality.onnx")},
      {QStringLiteral("codeformer/codeformer.onnx"), QStringLiteral("codeformer.onnx")}};
  if (withParsing) files.append({QStringLiteral("face_parsing/face_parser_fp16.onnx"), QStringLiteral("face_parsing.onnx")});
  for (const auto& [relative, file] : files) {
    const QString to = modelsDir + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    if (!QFile::copy(src + QLatin1Char('/') + file, to)) return false;
  }
  return true;
}

}  // namespace zv::testing_support
