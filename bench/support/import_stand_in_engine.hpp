// The engine library bound with the group-photo import's stand-in models,
// for the application benchmarks that import through the real engine.
#pragma once

#include <QString>

#include "event_loop_wait.hpp"
#include "ogp_test_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

namespace zv::bench {

// Binds the engine and loads the import's models, once per program.
inline void bind_engine_with_import_stand_ins() {
  static const bool bound = [] {
    const QString dir = testing_support::importStandInModelsDir(QStringLiteral(ZV_TEST_TMP_DIR "/ogp_import_models"));
    await_turning(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* id : testing_support::kImportStandInModels)
      await_turning(loadModel(QString::fromLatin1(id), dir + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()));
    return true;
  }();
  (void)bound;
}

}  // namespace zv::bench
