/*
 * Loads the models face restoration needs, one at a time in a coroutine, and forwards preview,
 * export and release to the free engine operations. None of the methods waits for another, so a
 * caller that needs the models in place awaits the future of ensureModelLoaded first. The preview
 * limit is worked out separately from the photo's size and passed in by the caller.
 */
#include "face_restoration_service.h"

#include <algorithm>
#include <array>

#include "face_restoration_operations.h"
#include "service/model/async_task.h"
#include "service/model/feature_model_check.h"
#include "service/model/model_paths.h"
#include "system_operations.h"

namespace {

struct RestorationModel {
  const char* id;
  const char* file;
};

constexpr std::array<RestorationModel, 3> kRestorationModels = {{
    {"face_detection", "antelopev2/scrfd_10g_bnkps_fp16.onnx"},
    {"landmark_106", "antelopev2/2d106det_fp16.onnx"},
    {"face_restoration", "codeformer/codeformer.onnx"},
}};
constexpr RestorationModel kFaceParsingModel = {"face_parsing", "face_parsing/face_parser_fp16.onnx"};

zv::AsyncTask<void> loadRestorationModels(bool pasteByFaceShape) {
  // This copy lives in the coroutine frame, so the loop's reference stays valid while the awaits
  // below suspend.
  std::vector<RestorationModel> models(kRestorationModels.begin(), kRestorationModels.end());
  if (pasteByFaceShape) models.push_back(kFaceParsingModel);
  for (const RestorationModel& m : models) {
    const QString file = QString::fromLatin1(m.file);
    // Each load is awaited before the next path is resolved. If either await throws, the loop ends
    // and the later models are not requested.
    const QString path = co_await zv::ModelPaths::resolveModelFile(file);
    co_await loadModel(QString::fromLatin1(m.id), path, file);
  }
}

}  // namespace

QFuture<zv::ModelCheckResult> FaceRestorationService::checkFaceRestorationModels(bool pasteByFaceShape,
                                                                                 zv::ModelEngine& engine) {
  return zv::checkFaceRestorationModels(pasteByFaceShape, engine);
}

QFuture<void> FaceRestorationService::ensureModelLoaded(bool pasteByFaceShape) {
  return loadRestorationModels(pasteByFaceShape);
}

QFuture<QByteArray> FaceRestorationService::restoreFacePreview(const QString& imagePath,
                                                               std::optional<quint32> maxSide, bool centerFaceOnly,
                                                               bool pasteByFaceShape, double fidelity) {
  // The leading :: selects the free function; the bare name would find this member, whose
  // parameters come in another order.
  return ::restoreFacePreview(imagePath, centerFaceOnly, pasteByFaceShape, fidelity, maxSide);
}

QFuture<QString> FaceRestorationService::restoreFaceImage(const QString& inputPath, const QString& outputPath,
                                                          bool centerFaceOnly, bool pasteByFaceShape,
                                                          double fidelity) {
  return ::restoreFaceImage(inputPath, outputPath, centerFaceOnly, pasteByFaceShape, kQuality, fidelity);
}

QFuture<QString> FaceRestorationService::releaseEngine() { return releaseFaceRestoration(); }

std::optional<quint32> FaceRestorationService::previewMaxSide(quint32 width, quint32 height) {
  const quint32 longer = std::max(width, height);
  if (longer < 3000) return std::nullopt;
  // Up to 6000 the floor wins: 5000 x 4000 gives 3000, while 8000 x 6000 gives 4000. A longer side
  // of exactly 3000 still gets a limit of 3000, not none.
  return std::max<quint32>(3000, longer / 2);
}
