#include "optimal_group_photo_service.h"

#include "engine_call.h"
#include "engine_run_queue.h"

namespace zv {

namespace {

QFuture<OgpImportPipelineBatchOutput> takeImportOutput() {
  return engineCall<EngineOp::ogp_take_import_pipeline_batch_result>();
}

}  // namespace

struct OptimalGroupPhotoService::Results {
  Held<OgpImportPipelineBatchOutput> importOutput;
};

OptimalGroupPhotoService::OptimalGroupPhotoService() : results_(std::make_shared<Results>()) {}

OptimalGroupPhotoService::~OptimalGroupPhotoService() = default;

QFuture<OgpImportImageProgress> OptimalGroupPhotoService::runImportPipelineBatch(
    const std::vector<OgpImportPipelineImageInput>& inputs, bool detectClosedEyes, double number) {
  auto run = [inputs, detectClosedEyes, number] {
    constexpr float kFixed = 0.9f;
    return engineCall<EngineOp::ogp_run_import_pipeline_batch_with_progress>(inputs, kFixed, detectClosedEyes,
                                                                             EngineWireWriter::toF32(number));
  };
  return runThenTake<OgpImportImageProgress, OgpImportPipelineBatchOutput>(ogpImportQueue(), run, &takeImportOutput,
                                                                           results_->importOutput.replace());
}

QFuture<OgpImportPipelineBatchOutput> OptimalGroupPhotoService::takeImportPipelineBatchResult() {
  if (auto held = results_->importOutput.take()) return *held;
  return queuedTake<OgpImportPipelineBatchOutput>(ogpImportQueue(), &takeImportOutput);
}

QFuture<quint64> OptimalGroupPhotoService::cancelImportTasks() {
  return engineCall<EngineOp::cancel_ogp_import_tasks>().then([](quint64 n) { return n; });
}

QFuture<void> OptimalGroupPhotoService::warmupImportModels() {
  return engineCall<EngineOp::ogp_warmup_import_models>();
}

QFuture<bridge::ImageFaceResult> OptimalGroupPhotoService::enrichWithLandmarks106(const bridge::ImageFaceResult& result) {
  return engineCall<EngineOp::ogp_enrich_image_face_result_with_landmarks106>(result);
}

QFuture<void> OptimalGroupPhotoService::warmPreviewBase(const QString& path) {
  return engineCall<EngineOp::optimal_group_photo_warm_preview_base>(path.toStdString()).then([](const std::string&) {});
}

QFuture<void> OptimalGroupPhotoService::clearPreviewBaseCache() {
  return engineCall<EngineOp::optimal_group_photo_clear_preview_base_cache>();
}

namespace {

bridge::Bytes ogpAiBytes(const QByteArray& b) { return bridge::Bytes(b.begin(), b.end()); }
QByteArray ogpAiQBytes(const bridge::Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

}  // namespace

QFuture<bridge::OgpAiInpaintUploadResult> OptimalGroupPhotoService::prepareAiInpaintUpload(
    const QByteArray& canvas, double left, double top, double width, double height, quint32 maxLongSide,
    bool gptMode) {
  return engineCall<EngineOp::optimal_group_photo_prepare_ai_inpaint_upload>(ogpAiBytes(canvas), left, top, width,
                                                                              height, maxLongSide, gptMode);
}

QFuture<QByteArray> OptimalGroupPhotoService::prepareAiInpaintReference(const QByteArray& fileBytes, bool gptMode,
                                                                       quint32 maxLongSide) {
  return engineCall<EngineOp::optimal_group_photo_prepare_ai_inpaint_reference>(ogpAiBytes(fileBytes), gptMode,
                                                                                 maxLongSide)
      .then([](const bridge::Bytes& b) { return ogpAiQBytes(b); });
}

QFuture<QByteArray> OptimalGroupPhotoService::applyPriorAiEditsOnPacked(
    const QByteArray& canvas, const std::vector<bridge::OgpAiInpaintPriorEdit>& edits, quint32 width,
    quint32 height) {
  return engineCall<EngineOp::optimal_group_photo_apply_prior_ai_edits_on_packed>(ogpAiBytes(canvas), edits, width,
                                                                                  height)
      .then([](const bridge::Bytes& b) { return ogpAiQBytes(b); });
}

}  // namespace zv
