#pragma once

// The engine as a preview needs it in tests: bound, with the portrait
// generator and the face detector (a basic model the program loads at start)
// from the small test models, since opening a preview analyses the photo.
#include <QString>

#include "engine_call_waits.h"
#include "model/model_test_env.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

namespace zv::testing_support {

inline void loadPreviewEngineModels() {
  using testing_engine::await;
  if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  await(loadModel(QStringLiteral("portrait_generator"), model_testing::onnxModelsDir() + QStringLiteral("/double.onnx"),
                  QString()));
  await(loadModel(QStringLiteral("face_detection"),
                  model_testing::onnxModelsDir() + QStringLiteral("/face_detection.onnx"), QString()));
}

inline void releasePreviewEngineModels() {
  using testing_engine::await;
  await(releaseDeferredModel(QStringLiteral("portrait_generator")));
  await(clearBasicModels());
}

}  // namespace zv::testing_support
