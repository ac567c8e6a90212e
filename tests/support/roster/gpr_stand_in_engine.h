// The real engine with the small stand-in face models (a saturated red
// square is a face), loaded once per test program, for the roster tests.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QString>

#include "../future_wait.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "../stand_in_model_files.h"

namespace zv::testing_support {

inline QString gprStandInModels() {
  static const QString dir = writeStandInModels(QStringLiteral(ZV_TEST_TMP_DIR "/gpr_stand_in_models"), false);
  return dir;
}

// Binds the engine and loads detection, recognition and quality.
inline void loadGprStandInEngine() {
  if (!EngineLib::instance().isBound()) {
    ASSERT_TRUE(awaitFuture(initEngineLib(QStringLiteral(ZV_BIN_DIR)), 60000));
  }
  ASSERT_FALSE(gprStandInModels().isEmpty());
  for (const char* id : {"face_detection", "face_recognition", "face_quality"}) {
    ASSERT_TRUE(awaitFuture(loadModel(QString::fromLatin1(id),
                                      gprStandInModels() + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()),
                            60000));
  }
}

}  // namespace zv::testing_support
