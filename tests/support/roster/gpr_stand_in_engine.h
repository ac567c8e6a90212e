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

namespace zv::testing_support {

inline QString gprStandInModels() {
  static const QString dir = [] {
    const QString out = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/gpr_stand_in_models");
    QDir().mkpath(out);
    const int rc = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ZV_SOURCE_DIR) + QStringLiteral("/engine/src/common/inference/testing/make_test_models.py"), out});
    return rc == 0 ? out : QString();
  }();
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
