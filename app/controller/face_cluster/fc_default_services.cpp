/*
 * Fills the controller's service table with thin lambdas over the application's singletons, so the
 * controller itself depends on none of them. Most singletons are looked up when a service is
 * called, the database when the table is built.
 */
#include "controller/face_cluster/fc_default_services.h"

#include "controller/face_cluster/fc_word_lists.h"
#include "data/database.h"
#include "service/errors/ai_engine_error.h"
#include "service/model/embedded_model_check.h"
#include "service/model/model_init_manager.h"
#include "service/model/model_paths.h"
#include "service/model/native_model_engine.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "service/tracking/tracking_service.h"

#include <QJsonObject>

namespace zv::fc {

// `engine` is stored as a plain pointer and has to outlive the controller using it.
// startNameExtractor stays empty, which selects the process-wide extractor, and the pauses keep
// their defaults.
FcDetailServices defaultFcDetailServices(FcFaceEngine* engine) {
  FcDetailServices s;
  s.database = &AppDatabase::instance();
  s.engine = engine;
  s.enginesInitialized = [] { return ModelInitManager::instance().modelsReady(); };
  s.ensurePack = [](const QString& pack) { return ModelInitManager::instance().ensurePack(pack); };
  s.releasePack = [](const QString& pack) { return ModelInitManager::instance().releasePack(pack); };
  s.isSceneModelResolvable = [] {
    return isModelFileResolvable(QStringLiteral("dinov2/dinov2_vits14_fp16.onnx"), NativeModelEngine::instance());
  };
  s.resolveModelFile = [](const QString& relativePath) { return ModelPaths::resolveModelFile(relativePath); };
  s.track = [](const QString& event, const QVariantMap& fields) {
    TrackOptions options;
    // Copies only the keys that are present. A start event carries no "result", and leaving the
    // option unset keeps it distinct from a failed run, which sends 0.
    if (fields.contains("taskId")) options.taskId = fields.value("taskId").toString();
    if (fields.contains("result")) options.result = fields.value("result").toInt();
    if (fields.contains("durationMs")) options.durationMs = fields.value("durationMs").toLongLong();
    if (fields.contains("errorMsg")) options.errorMsg = fields.value("errorMsg").toString();
    // Event properties arrive as a nested QVariantMap and are converted to JSON as a whole.
    if (fields.contains("eventProps")) options.eventProps = QJsonObject::fromVariantMap(fields.value("eventProps").toMap());
    try {
      TrackingService::instance().track(event, fields.value("module").toString(), options);
    } catch (const std::exception&) {
      // Usage events never stop a run.
    }
  };
  s.trackAiEngineError = [](const std::exception& error) { trackAiEngineError(error, QStringLiteral("face_cluster")); };
  s.extractFaceAvatarsBatch = [](const QList<FaceAvatarBatchItem>& items, bool flag,
                                 std::function<void(int, int)> onProgress) {
    return extractFaceAvatarsBatch(items, flag, std::move(onProgress));
  };
  // The functions themselves are stored, not their texts, so a list is fetched when name
  // extraction asks for it.
  s.surnameListText = chineseSurnameListText;
  s.englishNameListText = englishNameListText;
  return s;
}

}  // namespace zv::fc
